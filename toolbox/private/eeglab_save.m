function info = eeglab_save(recording, temp, filename, limit)
% EEGLAB_SAVE  Write a recording as an EEGLAB dataset (.set): the EEG structure of VX_TO_EEGLAB.
%   INFO = EEGLAB_SAVE(RECORDING, TEMP, FILENAME) saves the structure, with
%   filename, filepath and saved set for FILENAME, as the variable "EEG" of
%   an uncompressed MAT-file (version 6) at TEMP (vx_save renames it over
%   FILENAME), the data inside it as doubles. A MAT-file of version 6 holds
%   a variable of less than 2^31 bytes: a dataset whose structure may not
%   fit that keeps its data in NAME.fdt beside FILENAME instead, as EEGLAB
%   does (float32, channels by points, little-endian; EEG.data and
%   EEG.datfile name it), written under a temporary name and renamed into
%   place before FILENAME is. (MATLAB's version 7.3 lifts the limit, but
%   GNU Octave cannot write it.) The file is checked whole without reading
%   it back: its size must be the one its own header states, and an .fdt's
%   the data's. INFO as VX_SAVE describes it.
%   EEGLAB_SAVE(..., LIMIT) takes LIMIT bytes for the variable's bound.
  if isempty(recording.sample)
    check_misuse('', 'A recording without samples cannot be stored as an EEGLAB dataset.');
  end
  if nargin < 4
    limit = 2 ^ 31 - 1;
  end
  EEG = eeglab_dataset(recording);
  [folder, name, extension] = fileparts(filename);
  EEG.filename = [name extension];
  EEG.filepath = folder;
  EEG.saved = 'yes';
  count = EEG.nbchan;
  inside = fits(EEG, limit);
  if inside
    low = min(EEG.data, [], 2)';
    high = max(EEG.data, [], 2)';
    quantisation = zeros(1, count);
    format = 'EEGLAB dataset (MAT v6, double)';
  else
    fdt = fullfile(folder, [name '.fdt']);
    fdt_temp = file_temp(fdt);
    cleanup = onCleanup(@() file_discard(fdt_temp));
    [low, high, quantisation] = write_fdt(fdt_temp, EEG.data, fdt);
    EEG.data = [name '.fdt'];
    EEG.datfile = [name '.fdt'];
    format = 'EEGLAB dataset (MAT v6, float32 .fdt)';
  end
  try
    save(temp, 'EEG', '-v6');
  catch err
    error('vexora:file:writeFailed', 'Cannot write "%s": %s', filename, strrep(err.message, temp, filename));
  end
  % Octave's save can return without error after a short write (a full
  % disk, a file size limit): the size on disk shows it.
  if ~whole(temp)
    error('vexora:file:writeFailed', 'Cannot write "%s": the file on disk is short (disk full?).', filename);
  end
  if ~inside
    file_replace(fdt_temp, fdt);
  end
  fills = recording_fills(recording);
  info = struct('format', format, 'quantisation', quantisation, ...
                'physical_min', low, 'physical_max', high, ...
                'digital_min', NaN(1, count), 'digital_max', NaN(1, count), 'counter_modulus', NaN, ...
                'record_duration', NaN, 'samples_per_record', NaN, 'records', NaN, ...
                'lost_samples', sum(fills.count(strcmp(fills.kind, 'lost'))), ...
                'gap_samples', sum(fills.count(strcmp(fills.kind, 'gap'))), 'padding_samples', 0, ...
                'clipped_samples', zeros(1, count), 'nan_samples', zeros(1, count), 'failed', false);
end

function ok = fits(EEG, limit)
  % Whether the structure stays within LIMIT bytes in a version 6 file:
  % its data's doubles, and for the rest eight times what they take in
  % memory (a field of a struct array costs some 56 bytes of tags and
  % dimensions in the file for each value's 8), and a MB.
  data_bytes = 8 * numel(EEG.data);
  if data_bytes > limit
    ok = false;
    return;
  end
  EEG.data = [];
  listing = whos('EEG');
  ok = data_bytes + 8 * listing.bytes + 2 ^ 20 <= limit;
end

function [low, high, quantisation] = write_fdt(temp, data, filename)
  % DATA as float32 into TEMP, in blocks of columns (no single copy of the
  % whole); each row's range and float32 step from the values stored.
  [count, points] = size(data);
  fid = fopen(temp, 'w', 'ieee-le');
  if fid < 0
    error('vexora:file:openFailed', 'Cannot create "%s" (is its folder there and writable?).', filename);
  end
  low = Inf(count, 1);
  high = -Inf(count, 1);
  peak = zeros(count, 1);
  written = 0;
  block = max(1, floor(2 ^ 20 / count));
  for a = 1:block:points
    values = single(data(:, a:min(points, a + block - 1)));
    written = written + fwrite(fid, values, 'float32');
    low = min(low, double(min(values, [], 2)));
    high = max(high, double(max(values, [], 2)));
    finite = values;
    finite(~isfinite(finite)) = 0;
    peak = max(peak, double(max(abs(finite), [], 2)));
  end
  closed = fclose(fid);
  listing = dir(temp);
  if written ~= count * points || closed ~= 0 || isempty(listing) || listing.bytes ~= 4 * count * points
    error('vexora:file:writeFailed', 'Cannot write "%s": the file on disk is short (disk full?).', filename);
  end
  low = low';
  high = high';
  quantisation = double(eps(single(peak')));
end

function ok = whole(file)
  % A MAT-file of version 6 is its 128-byte header and one element per
  % variable, each a tag of its type and byte count and those bytes: with
  % one variable, the file's size is 136 bytes more than that count.
  ok = false;
  fid = fopen(file, 'r');
  if fid < 0
    return;
  end
  header = fread(fid, 128, 'uint8=>char')';
  order = 'ieee-le';
  if numel(header) == 128 && strcmp(header(127:128), 'MI')
    order = 'ieee-be';
  end
  tag = fread(fid, 2, 'uint32', 0, order);
  fclose(fid);
  listing = dir(file);
  ok = numel(tag) == 2 && tag(1) == 14 && ~isempty(listing) && listing.bytes == 136 + tag(2);
end

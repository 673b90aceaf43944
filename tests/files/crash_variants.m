function crash_variants(folder)
% CRASH_VARIANTS  The states a kill can leave that no timer hits reliably, and repaired copies.
%   CRASH_VARIANTS(FOLDER) reads FOLDER/kill20.edf and kill20.bdf (recordings
%   killed 20 s in) and writes, per format, cut.EXT (the file ends inside
%   its last data record, as after a kill during a record's write, the
%   header's count two records short) and
%   stale.EXT (the header counts two records fewer than the file holds, as
%   after a kill between records' write and the header's update). Then it
%   copies each cut-short file (kill7, kill20, first, cut, stale, limited) to
%   NAME.repaired.EXT and runs vx_repair on the copy. The header is read
%   here by its byte positions in the format, independently of the toolbox.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  for fmt = {'edf', 'bdf'}
    f = fmt{1};
    bytes = read_bytes(fullfile(folder, ['kill20.' f]));
    head = char(bytes(1:256)');
    header_bytes = str2double(head(185:192));
    ns = str2double(head(253:256));
    signals = char(bytes(257:header_bytes)');
    per_record = str2double(cellstr(reshape(signals(ns * 216 + 1:ns * 224), 8, ns)'));
    record_bytes = (2 + strcmp(f, 'bdf')) * sum(per_record);
    whole = floor((numel(bytes) - header_bytes) / record_bytes);
    % The count a kill leaves is that of the last flush, never more than
    % the records on disk.
    cut = bytes(1:header_bytes + (whole - 1) * record_bytes + floor(record_bytes / 2));
    cut(237:244) = uint8(sprintf('%-8d', whole - 2));
    write_bytes(fullfile(folder, ['cut.' f]), cut);
    stale = bytes(1:header_bytes + whole * record_bytes);
    stale(237:244) = uint8(sprintf('%-8d', whole - 2));
    write_bytes(fullfile(folder, ['stale.' f]), stale);
    for name = {'kill7', 'kill20', 'first', 'cut', 'stale', 'limited'}
      file = fullfile(folder, [name{1} '.' f]);
      if exist(file, 'file')
        copy = fullfile(folder, [name{1} '.repaired.' f]);
        copyfile(file, copy);
        report = vx_repair(copy);
        fprintf('repaired %s: %d records\n', copy, report.records_after);
      end
    end
  end
end

function bytes = read_bytes(file)
  fid = fopen(file, 'r');
  bytes = fread(fid, Inf, 'uint8=>uint8');
  fclose(fid);
end

function write_bytes(file, bytes)
  fid = fopen(file, 'w');
  fwrite(fid, bytes, 'uint8');
  fclose(fid);
end

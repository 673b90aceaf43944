function info = mat_save(recording, temp, filename)
% MAT_SAVE  RECORDING as the variable "recording" of a MAT v7 file TEMP.
%   INFO = MAT_SAVE(RECORDING, TEMP, FILENAME) writes TEMP, reads it back
%   and compares; messages name FILENAME, the file TEMP becomes. INFO is the
%   writer's account in the fields the EDF+ writer gives.
  % Octave's save can return without error after a short write (a file size
  % limit): only reading the file back shows it.
  try
    save(temp, 'recording', '-v7');
    stored = load(temp);
  catch err
    error('vexora:file:writeFailed', 'Cannot write "%s": %s', filename, strrep(err.message, temp, filename));
  end
  if ~isfield(stored, 'recording') || ~file_same(stored.recording, recording)
    error('vexora:file:writeFailed', 'Cannot write "%s": the file read back differs (disk full?).', filename);
  end
  count = size(recording.data, 1);
  if isempty(recording.data)
    low = NaN(1, count);
    high = NaN(1, count);
  else
    low = min(recording.data, [], 2)';
    high = max(recording.data, [], 2)';
  end
  none = NaN(1, count);
  zero = zeros(1, count);
  info = struct('format', 'MAT v7', 'quantisation', zero, 'physical_min', low, 'physical_max', high, ...
                'digital_min', none, 'digital_max', none, 'counter_modulus', NaN, 'record_duration', NaN, ...
                'samples_per_record', NaN, 'records', NaN, 'lost_samples', 0, 'gap_samples', 0, ...
                'padding_samples', 0, 'clipped_samples', zero, 'nan_samples', zero, 'failed', false);
end

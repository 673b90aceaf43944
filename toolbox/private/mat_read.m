function recording = mat_read(filename)
% MAT_READ  The recording a MAT file holds as its variable "recording".
%   RECORDING = MAT_READ(FILENAME) checks every field (recording_check).
  file_regular(filename);
  try
    stored = load(filename);
  catch err
    error('vexora:file:unreadable', 'Cannot read "%s": %s', filename, err.message);
  end
  if ~isstruct(stored) || ~isfield(stored, 'recording')
    error('vexora:file:badFormat', '"%s" holds no variable "recording".', filename);
  end
  recording = stored.recording;
  recording_check(recording, filename);
end

function recording = format_samples(recording)
% FORMAT_SAMPLES  A recording with its samples, read from its file when it kept them there only.
%   RECORDING = FORMAT_SAMPLES(RECORDING): VX_RECORD with 'File' keeps
%   no samples in memory unless asked ('KeepData'), and its file holds
%   them. Such a recording (no samples, a file named) gets the file's
%   samples, positions, times and gaps (with the file's own texts); its
%   other fields (device, drops, the end, the clock fit) stay its own.
%   Anything else is returned as it is, for the caller's checks.
  if ~isstruct(recording) || ~isscalar(recording) || ~all(isfield(recording, {'data', 'sample', 'file'})) || ...
     ~isempty(recording.sample) || ~isempty(recording.data) || ~ischar(recording.file) || isempty(recording.file)
    return;
  end
  format = format_of('vx_load', recording.file, 'any');   % as vx_load reads it
  back = format.load(recording.file);
  recording.data = back.data;
  recording.sample = back.sample;
  recording.time = back.time;
  recording.gaps = back.gaps;
end

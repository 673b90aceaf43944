function crash_close(file, count)
% CRASH_CLOSE  Write a file whose close has COUNT events to place, to be interrupted while it closes.
%   CRASH_CLOSE(FILE, COUNT) writes 60 s of 39 rows at 1000 Hz (LYX's
%   count) into FILE (.edf or .bdf) with the toolbox's streaming writer,
%   then gives it COUNT events ("event 1" ...) spread over those 60 s, so
%   that its close has them to place: into the last record and the room
%   left in the records before. As the recorder does, it closes the file at
%   its normal end and again from an onCleanup on the way out. FILE.closing
%   appears just before the first close, for whoever interrupts it (SIGINT,
%   SIGTERM); FILE.closed after it, when it was not interrupted.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  if exist('sigterm_dumps_octave_core', 'builtin')
    sigterm_dumps_octave_core(false);   % no workspace file left where it runs
  end
  addpath(fullfile(here, '..', 'support'));
  copy = [tempname() '-writer'];
  mkdir(copy);
  use_the_writer(copy);   % the writer stays on the path until close_again
  recording = synthetic_recording(60, 1000, [], [], cell(0, 2));
  [~, ~, extension] = fileparts(file);
  plan = struct('format', upper(extension(2:end)), 'rate', 1000, 'channels', recording.channels, ...
                'start_time', recording.start_time, 'device', recording.device, ...
                'ids', struct('patient_id', '', 'patient_name', '', 'recording_id', '', 'technician', ''), ...
                'samples_hint', Inf, 'overwrite', true);
  w = edf_stream_open(file, plan);
  cleanup = onCleanup(@() close_again(w, copy));
  for at = 1:100:60000
    edf_stream_append(w, recording.data(:, at:at + 99), recording.sample(at:at + 99));
  end
  edf_stream_annotate(w, 60 * (1:count) / (count + 1), NaN, ...
                      arrayfun(@(k) sprintf('event %d', k), 1:count, 'UniformOutput', false));
  touch([file '.closing']);
  began = tic;
  info = edf_stream_close(w);
  fprintf('the close took %.3f s\n', toc(began));
  touch([file '.closed']);
  fprintf('closed: %d records, %d events in a sidecar\n', info.records, info.events_elsewhere);
end

function close_again(w, copy)
  try
    info = edf_stream_close(w);
    fprintf('closed again: %d records, %d events in a sidecar\n', info.records, info.events_elsewhere);
  catch err
    fprintf('the second close failed: %s\n', err.message);
  end
  rmpath(fullfile(copy, 'writer'));
  confirm_recursive_rmdir(false);
  rmdir(copy, 's');
end

function touch(name)
  fid = fopen(name, 'w');
  fclose(fid);
end

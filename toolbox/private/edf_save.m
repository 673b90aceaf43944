function info = edf_save(recording, filename, bdf, options)
% EDF_SAVE  Write a whole recording as EDF+ or BDF+ through the streaming writer.
%   INFO = EDF_SAVE(RECORDING, FILENAME, BDF, OPTIONS) writes FILENAME
%   (replacing it; vx_save hands a temporary name) from RECORDING, which
%   has passed RECORDING_CHECK, and returns EDF_STREAM_CLOSE's INFO. OPTIONS
%   has the texts patient_id, patient_name, recording_id and technician.
%   The record duration is chosen for the recording's length, so a
%   recording of a whole number of records has no end padding.
  if isempty(recording.sample)
    vx_misuse('', 'A recording without samples cannot be stored as EDF+ or BDF+.');
  end
  formats = {'EDF', 'BDF'};
  device = [];
  if isfield(recording, 'device')
    device = recording.device;
  end
  start = recording.start_time;
  if isempty(start)
    start = NaN;
  end
  sample = double(recording.sample);
  plan = struct('format', formats{1 + bdf}, 'rate', recording.rate, 'channels', recording.channels, ...
                'start_time', start, 'device', device, 'ids', options, 'samples_hint', sample(end) + 1, ...
                'overwrite', true, 'annotation_text_bytes', text_room(recording.annotations.text));
  w = edf_stream_open(filename, plan);
  closer = onCleanup(@() edf_stream_close(w));
  notes = recording.annotations;
  for k = 1:numel(notes.onset)
    edf_stream_annotate(w, notes.onset(k), NaN, notes.text{k});
  end
  % The clock fits of a recording made here travel with it; those read back
  % from a file are written again as read.
  if isfield(recording, 'clock_fit')
    for k = 1:numel(recording.clock_fit)
      fit = recording.clock_fit(k);
      edf_stream_annotate(w, fit.onset, NaN, edf_marks('clock', fit));
    end
  end
  edf_save_samples(w, recording, sample);
  info = edf_stream_close(w);
  listing = dir(filename);
  s = w('state');
  if isempty(listing) || listing.bytes ~= s.header_bytes + info.records * s.record_bytes
    error('vexora:file:writeFailed', 'Writing "%s" ended short of its length.', filename);
  end
end

function bytes = text_room(texts)
  % Room for the longest annotation text, at least the writer's default.
  bytes = 256;
  for k = 1:numel(texts)
    bytes = max(bytes, numel(unicode2native(texts{k}, 'UTF-8')));
  end
end

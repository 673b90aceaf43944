function info = edf_save(recording, temp, filename, bdf, options)
% EDF_SAVE  Write a whole recording as EDF+ or BDF+ through the streaming writer.
%   INFO = EDF_SAVE(RECORDING, TEMP, FILENAME, BDF, OPTIONS) writes the
%   temporary file TEMP (replacing it; VX_SAVE renames it over FILENAME,
%   which every error names) from RECORDING, which has passed
%   RECORDING_CHECK, and returns EDF_STREAM_CLOSE's INFO. OPTIONS
%   has the texts patient_id, patient_name, recording_id and technician.
%   The record duration is chosen for the recording's length, so a
%   recording of a whole number of records has no end padding, and every
%   record has room for its share of the annotations, so all of them are
%   in the file whatever their number (none in an events sidecar).
  if isempty(recording.sample)
    check_misuse('', 'A recording without samples cannot be stored as EDF+ or BDF+.');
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
  % Every annotation in onset order in one call: each record takes those
  % due, and each record has room for its share of them all.
  notes = recording.annotations;
  onsets = reshape(double(notes.onset), 1, []);
  texts = reshape(notes.text, 1, []);
  % The clock fits of a recording made here travel with it; those read back
  % from a file are written again as read. A fit lacking what its text
  % states (one a caller built) stays out of the file.
  if isfield(recording, 'clock_fit') && recording_marks('clock_complete', recording.clock_fit)
    for k = 1:numel(recording.clock_fit)
      onsets(end + 1) = recording.clock_fit(k).onset; %#ok<AGROW>  (one a stream)
      texts{end + 1} = recording_marks('clock', recording.clock_fit(k)); %#ok<AGROW>
    end
  end
  [onsets, order] = sort(onsets);
  texts = texts(order);
  [~, ~, bytes] = edf_text_fit(texts, Inf);
  plan = struct('format', formats{1 + bdf}, 'rate', recording.rate, 'channels', recording.channels, ...
                'start_time', start, 'device', device, 'ids', options, 'samples_hint', sample(end) + 1, ...
                'overwrite', true, 'annotation_text_bytes', max([edf_text_fit(), bytes]), ...
                'event_bytes', event_bytes(recording, onsets, bytes), 'display_name', filename);
  w = edf_stream_open(temp, plan);
  closer = onCleanup(@() edf_stream_close(w));
  edf_stream_annotate(w, onsets, NaN, texts);
  edf_save_samples(w, recording, sample);
  info = edf_stream_close(w);
  listing = dir(temp);
  s = w('state');
  if info.events_elsewhere > 0
    file_discard(info.sidecar);   % cannot happen: every record has room for its share
    error('vexora:file:writeFailed', 'Writing "%s" left %d annotations out.', filename, info.events_elsewhere);
  end
  if isempty(listing) || listing.bytes ~= s.header_bytes + info.records * s.record_bytes
    error('vexora:file:writeFailed', 'Writing "%s" ended short of its length.', filename);
  end
end

function total = event_bytes(recording, onsets, bytes)
  % At most what the TALs take: text, delimiters, an onset of the largest
  % whole seconds and 7 decimals; the writer's own marks of lost samples
  % and gaps, about 80 bytes each, and of clipped spans, at most two a
  % second of 140 bytes.
  whole = floor(max([abs(onsets), 1]));
  per_onset = 13 + floor(log10(whole));
  seconds = (double(recording.sample(end)) + 1) / recording.rate;
  total = sum(bytes) + numel(onsets) * per_onset + 80 * numel(recording_fills(recording).first) + ...
          280 * ceil(seconds + 1);
end

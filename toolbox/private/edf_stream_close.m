function info = edf_stream_close(w)
% EDF_STREAM_CLOSE  Finish and close a file that EDF_STREAM_OPEN opened.
%   INFO = EDF_STREAM_CLOSE(W) closes any open clipping mark, fills the last
%   data record to its end (physical 0) under the mark "BAD end padding",
%   writes the annotations still queued (into the last record, else into
%   the room left in earlier ones, else into further padded records: none
%   is lost), brings the header up to date and closes the file. A second
%   call returns the same INFO and touches nothing. After a failed write it
%   only sets the header's record count to the records written whole and
%   closes the file.
%
%   INFO (struct): format ('EDF+C' or 'BDF+C'), quantisation (1-by-C, units
%   per digital step), physical_min, physical_max, digital_min, digital_max
%   (1-by-C), counter_modulus, record_duration (s), samples_per_record,
%   records, lost_samples (positions filled as lost), gap_samples
%   (positions filled by EDF_STREAM_GAP), padding_samples, clipped_samples
%   and nan_samples (1-by-C: values clipped to the range, NaN stored as 0),
%   failed (true when a write failed).
%
%   Raises 'vexora:file:writeFailed' (after closing the file) when finishing
%   it fails.
%
%   See also EDF_STREAM_OPEN.
  s = w('state');
  if s.closed
    info = s.info;
    return;
  end
  problem = [];
  if ~s.failed
    try
      s = finish(w, s);
    catch err
      problem = err;
      s = w('state');
      s.failed = true;
    end
  end
  if s.failed && s.counted ~= s.records
    try
      s.failed = false;  % the count may still be written where records could not
      row = edf_header_row('records');
      s = edf_stream_put(w, s, uint8(double(edf_header_field(row, s.records))), row.offset);
    catch
    end
    s.failed = true;
  end
  if fclose(s.fid) ~= 0 && isempty(problem)
    problem = MException('vexora:file:writeFailed', 'Cannot finish writing "%s".', s.file);
    s.failed = true;
  end
  s.closed = true;
  s.info = info_of(s);
  w('state') = s;
  info = s.info;
  if ~isempty(problem)
    error(problem.identifier, '%s', problem.message);
  end
end

function s = finish(w, s)
  empty = zeros(s.count, 0);
  s = edf_stream_spans(s, 'clipped', empty);
  s = edf_stream_spans(s, 'nan', empty);
  s.closing = true;
  if s.buffered > 0
    s = pad(w, s, s.per_record - s.buffered);
  end
  s = into_ring(w, s);
  while ~isempty(s.pending)
    s = pad(w, s, s.per_record);
  end
  w('state') = s;
  s = edf_stream_sync(w, s);
end

function s = pad(w, s, count)
  % The padding mark goes first, so the record it ends is where it is.
  others = s.pending;
  s.pending = others([]);
  s = edf_stream_note(s, s.next / s.rate, count / s.rate, edf_marks('padding'));
  s.pending = [s.pending, others];
  s.padding = s.padding + count;
  s = edf_stream_fill(w, s, count);
end

function s = into_ring(w, s)
  % Annotations left over go into the free room of recent records, seeking
  % back into their zero-filled slot space.
  keep = true(1, numel(s.pending));
  for k = 1:numel(s.pending)
    bytes = s.pending(k).bytes;
    room = s.slot_bytes - s.ring.used;
    r = find(s.ring.record >= 0 & room >= numel(bytes), 1);
    if isempty(r)
      continue;
    end
    at = s.header_bytes + s.ring.record(r) * s.record_bytes + s.data_bytes + s.ring.used(r);
    s = edf_stream_put(w, s, bytes, at);
    s.ring.used(r) = s.ring.used(r) + numel(bytes);
    keep(k) = false;
  end
  s.pending = s.pending(keep);
end

function info = info_of(s)
  r = s.ranges;
  info = struct('format', s.format, 'quantisation', r.step, 'physical_min', r.physical_min, ...
                'physical_max', r.physical_max, 'digital_min', r.digital_min, 'digital_max', r.digital_max, ...
                'counter_modulus', r.modulus, 'record_duration', s.duration, 'samples_per_record', s.per_record, ...
                'records', s.records, 'lost_samples', s.lost, 'gap_samples', s.gap, 'padding_samples', s.padding, ...
                'clipped_samples', s.clipped, 'nan_samples', s.nans, 'failed', s.failed);
end

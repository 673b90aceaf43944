function info = edf_stream_close(w)
% EDF_STREAM_CLOSE  Finish and close a file that EDF_STREAM_OPEN opened.
%   INFO = EDF_STREAM_CLOSE(W) closes any open clipping mark, fills the last
%   data record to its end (physical 0) under the mark "BAD end padding",
%   writes the annotations still queued into the room left in the records
%   written (so the file is never longer than its samples' records: a
%   burst of events costs no padding), brings the header up to date and
%   closes the file. Annotations that even that room cannot hold go into
%   the events sidecar, FILE.events.tsv beside the file (EDF_SIDECAR,
%   "onset<TAB>duration<TAB>text" lines), and the file gets the mark
%   "Events elsewhere: N in this file's .events.tsv sidecar" at the
%   earliest of their onsets; VX_LOAD reads them back from there.
%
%   Each step stores the writer's state in W once its bytes are written,
%   and writes to its own place in the file: a close cut short (Ctrl-C, a
%   SIGTERM) and the next call, an onCleanup's say, finish the file with
%   every annotation once. A call after a finished close returns the same
%   INFO and touches nothing. After a failed write (a full disk) it only
%   closes the file and leaves what every reader takes as it lies: the
%   data records that reached the disk whole, the header counting them,
%   the bytes of a record cut short removed (EDF_STREAM_CUT_BACK); a file
%   left without a whole record is removed (INFO.removed).
%
%   INFO (struct): format ('EDF+C' or 'BDF+C'), quantisation (1-by-C, units
%   per digital step), physical_min, physical_max, digital_min, digital_max
%   (1-by-C), counter_modulus, record_duration (s), samples_per_record,
%   records, lost_samples (positions filled as lost), gap_samples
%   (positions filled by EDF_STREAM_GAP), padding_samples, clipped_samples
%   and nan_samples (1-by-C: values clipped to the range, NaN stored as 0),
%   failed (true when a write failed), removed (true when a failed write
%   left no whole record and the file was removed), shortened_texts (texts
%   EDF_STREAM_ANNOTATE shortened to fit), events_elsewhere (annotations
%   written to the sidecar, 0 when none was needed) and sidecar (its name,
%   '' when none was written).
%
%   Raises 'vexora:file:writeFailed' (after closing the file) when finishing
%   it fails.
%
%   See also EDF_STREAM_OPEN, EDF_STREAM_ANNOTATE.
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
      % an error without an identifier (a fault of the writer itself) is
      % still raised: error('', ...) would raise nothing
      problem = struct('identifier', err.identifier, 'message', err.message);
      if isempty(problem.identifier)
        problem.identifier = 'vexora:file:writeFailed';
      end
      s = w('state');
      s.failed = true;
    end
  end
  % Closed in W before the file is: a close cut short here never comes
  % back to a file that is closed already.
  s.closed = true;
  s.info = info_of(s);
  w('state') = s;
  if fclose(s.fid) ~= 0 && ~s.failed
    problem = struct('identifier', 'vexora:file:writeFailed', 'message', sprintf('Cannot finish writing "%s".', s.name));
    s.failed = true;
  end
  if s.failed && ~s.foreign
    % Whatever a full disk let through: whole records only, and a header
    % that counts them; a file without one is removed. A file another
    % program changed is not the writer's to mend.
    s = edf_stream_cut_back(s);
    s.info = info_of(s);
    w('state') = s;
  end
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
  elseif s.records == 0 && waiting(s) > 0
    s = pad(w, s, s.per_record);   % a record to hold them, and the mark
  end
  w('state') = s;
  s = refill(w, s);
  if waiting(s) > 0
    s = move_elsewhere(w, s);
  end
  if ~isempty(s.moved)
    s = put_mark(w, s);
  end
  s = edf_stream_sync(w, s);
end

function n = waiting(s)
  n = s.marks.count + s.events.count;
end

function s = pad(w, s, count)
  % The padding mark goes first into the record it ends.
  s.lead = edf_tal(s.next / s.rate, count / s.rate, recording_marks('padding'));
  s.padding = s.padding + count;
  s = edf_stream_fill(w, s, count);
end

function s = refill(w, s)
  % What still waits goes into the room left in the records written, one
  % record after another in the file's order: a record is left behind only
  % when the next TAL does not fit in it, so the file's room is used to
  % within one TAL a record. Each record's write is stored in W.
  limit = s.limit;
  while waiting(s) > 0 && s.refill < s.records
    need = min(head_bytes(s.marks), head_bytes(s.events));
    free = limit - s.used(s.refill + 1:s.records);
    next = find(free >= need, 1);
    if isempty(next)
      s.refill = s.records;
      break;
    end
    r = s.refill + next;
    [marks, s.marks] = edf_queue_take(s.marks, Inf, free(next));
    [events, s.events] = edf_queue_take(s.events, Inf, free(next) - numel(marks));
    taken = [marks, events];
    at = s.header_bytes + (r - 1) * s.record_bytes + s.data_bytes + s.used(r);
    s = edf_stream_put(w, s, taken, at);
    s.used(r) = s.used(r) + numel(taken);
    s.refill = r;
    w('state') = s;
  end
end

function n = head_bytes(q)
  n = Inf;
  if q.count > 0
    batch = q.batches{q.first};
    n = batch.stop(q.at);
    if q.at > 1
      n = n - batch.stop(q.at - 1);
    end
  end
end

function s = move_elsewhere(w, s)
  % The sidecar first, whole (written again as it was should a cut close
  % come back here); then the queues empty and the mark to write, stored
  % together.
  [marks, ~, onset_marks] = edf_queue_drain(s.marks);
  [events, ~, onset_events] = edf_queue_drain(s.events);
  notes = edf_tal_parse([marks, events]);
  edf_sidecar_write(s.sidecar, notes);
  count = numel(notes.onset);
  s.moved = edf_tal(min([onset_marks, onset_events]), NaN, recording_marks('elsewhere', count));
  s.elsewhere = count;
  s.marks = edf_queue_new();
  s.events = edf_queue_new();
  w('state') = s;
end

function s = put_mark(w, s)
  % Into the last record's room, which every record keeps for it.
  r = s.records;
  s = edf_stream_put(w, s, s.moved, s.header_bytes + (r - 1) * s.record_bytes + s.data_bytes + s.used(r));
  s.used(r) = s.used(r) + numel(s.moved);
  s.moved = zeros(1, 0, 'uint8');
  w('state') = s;
end

function info = info_of(s)
  r = s.ranges;
  sidecar = '';
  if s.elsewhere > 0
    sidecar = s.sidecar;
  end
  info = struct('format', s.format, 'quantisation', r.step, 'physical_min', r.physical_min, ...
                'physical_max', r.physical_max, 'digital_min', r.digital_min, 'digital_max', r.digital_max, ...
                'counter_modulus', r.modulus, 'record_duration', s.duration, 'samples_per_record', s.per_record, ...
                'records', s.records, 'lost_samples', s.lost, 'gap_samples', s.gap, 'padding_samples', s.padding, ...
                'clipped_samples', s.clipped, 'nan_samples', s.nans, 'failed', s.failed, ...
                'removed', s.removed, 'shortened_texts', s.shortened, 'events_elsewhere', s.elsewhere, ...
                'sidecar', sidecar);
end

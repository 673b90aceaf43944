function s = edf_stream_records(w, s, digital)
% EDF_STREAM_RECORDS  Write whole data records: the signals' samples, then the annotation slot.
%   S = EDF_STREAM_RECORDS(W, S, DIGITAL) writes DIGITAL (C-by-R*spr digital
%   values) as R records after the S.records written, each with its
%   time-keeping TAL and the queued annotations that fit (EDF_STREAM_SLOTS),
%   and stores the state in W at once: what W holds always matches the
%   records on disk, so a close after an interrupt anywhere writes no
%   annotation twice. The records go to their own place in the file, not
%   to its end: a close that repeats a write cut short by an interrupt
%   writes the same bytes at the same place. On a short write, S.records
%   counts the records that reached the file whole, the writer is marked
%   failed and 'vexora:file:writeFailed' raised.
  spr = s.per_record;
  count = size(digital, 2) / spr;
  % Whole numbers in the file's width before they are put in record order:
  % the reordering moves 2 or 4 bytes a value, not 8.
  if s.bits == 16
    digital = int16(digital);
  else
    digital = int32(digital);
  end
  ordered = reshape(permute(reshape(digital, s.count, spr, count), [2 1 3]), s.count * spr, count);
  [slots, s] = edf_stream_slots(s, s.records, count);
  bytes = [edf_bytes(ordered, s.bits); slots];
  written = -1;
  if fseek(s.fid, s.header_bytes + s.records * s.record_bytes, 'bof') == 0
    written = fwrite(s.fid, bytes, 'uint8');
  else
    % The place of the next record is past the file's end: another program
    % cut the file short. Its watch says so ('vexora:file:lost').
    edf_stream_watch(w, s);
  end
  if written ~= numel(bytes)
    s.records = s.records + floor(max(written, 0) / s.record_bytes);  % Octave may say -1: none known
    s.failed = true;
    w('state') = s;
    error('vexora:file:writeFailed', 'Cannot write "%s" (disk full or a file size limit?).', s.name);
  end
  s.records = s.records + count;
  w('state') = s;
end

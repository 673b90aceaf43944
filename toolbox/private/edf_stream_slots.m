function [slots, s] = edf_stream_slots(s, first, count)
% EDF_STREAM_SLOTS  The annotation signal of records FIRST .. FIRST+COUNT-1 (0-based).
%   [SLOTS, S] = EDF_STREAM_SLOTS(S, FIRST, COUNT) gives a uint8 matrix, one
%   column a record: its time-keeping TAL ("+t" of the record's start, two
%   \x14 and \0), then queued annotations whose onset falls before the
%   record's end (all of them once S.closing), as long as they fit; zeros
%   after. The room left in the last records is kept in S.ring, for
%   annotations that come after their record was written.
  records = first:first + count - 1;
  [stream, lengths] = keeping_texts(records, s.duration);
  rows = s.slot_bytes;
  slots = zeros(rows, count, 'uint8');
  record_of = repelem(1:count, lengths);
  starts = cumsum(lengths) - lengths;
  slots((record_of - 1) * rows + (1:numel(stream)) - starts(record_of)) = uint8(double(stream));
  slots((0:count - 1) * rows + lengths + 1) = 20;
  slots((0:count - 1) * rows + lengths + 2) = 20;
  used = lengths + 3;
  if ~isempty(s.pending)
    ends = (records + 1) * s.per_record;
    keep = true(1, numel(s.pending));
    for k = 1:numel(s.pending)
      bytes = s.pending(k).bytes;
      due = ends > floor(s.pending(k).onset * s.rate + 1e-6) | s.closing;
      r = find(due & used + numel(bytes) <= rows, 1);
      if ~isempty(r)
        slots(used(r) + 1:used(r) + numel(bytes), r) = bytes(:);
        used(r) = used(r) + numel(bytes);
        keep(k) = false;
      end
    end
    s.pending = s.pending(keep);
  end
  recent = max(1, count - numel(s.ring.record) + 1):count;
  at = mod(records(recent), numel(s.ring.record)) + 1;
  s.ring.record(at) = records(recent);
  s.ring.used(at) = used(recent);
end

function [stream, lengths] = keeping_texts(records, duration)
  % "+t" of each record's start, all with the decimals the duration needs
  % (trailing zeros are allowed in TAL times), formatted from whole ticks of
  % 0.1 us in one pass.
  d = round(duration * 1e7);
  decimals = 7;
  while decimals > 0 && mod(d, 10 ^ (8 - decimals)) == 0
    decimals = decimals - 1;
  end
  ticks = records * d;
  whole = floor(ticks / 1e7);
  digits = 1 + floor(log10(max(whole, 1)));
  if decimals == 0
    stream = sprintf('+%d', whole);
    lengths = 1 + digits;
  else
    part = (ticks - whole * 1e7) / 10 ^ (7 - decimals);
    stream = sprintf(sprintf('+%%d.%%0%dd', decimals), [whole; part]);
    lengths = 2 + digits + decimals;
  end
end

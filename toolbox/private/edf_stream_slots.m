function [slots, s] = edf_stream_slots(s, first, count)
% EDF_STREAM_SLOTS  The annotation signal of records FIRST .. FIRST+COUNT-1 (0-based).
%   [SLOTS, S] = EDF_STREAM_SLOTS(S, FIRST, COUNT) gives a uint8 matrix, one
%   column a record: its time-keeping TAL ("+t" of the record's start, two
%   \x14 and \0), then the queued TALs that are due (their onset before the
%   record's end; all of them once S.closing), the writer's marks first, as
%   long as they fit in S.limit bytes; zeros after. What does not fit waits
%   for the next record: a burst spills into the records after it, each
%   TAL carrying its own onset. Records to which nothing is due are passed
%   over at once, so the work is that of the records and the TALs written,
%   whatever waits. S.used keeps each record's bytes taken, for the close.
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
  if s.closing && ~isempty(s.lead)
    slots(used(count) + 1:used(count) + numel(s.lead), count) = s.lead(:);
    used(count) = used(count) + numel(s.lead);
    s.lead = zeros(1, 0, 'uint8');
  end
  spr = s.per_record;
  r = 1;
  while r <= count && s.marks.count + s.events.count > 0
    before = Inf;
    if ~s.closing
      % the first record whose end lies after the earliest head's position
      head = min(head_due(s.marks), head_due(s.events));
      r = max(r, floor(head / spr) - first + 1);
      if r > count
        break;
      end
      before = (records(r) + 1) * spr;
    end
    [marks, s.marks] = edf_queue_take(s.marks, before, s.limit - used(r));
    [events, s.events] = edf_queue_take(s.events, before, s.limit - used(r) - numel(marks));
    taken = [marks, events];
    slots(used(r) + 1:used(r) + numel(taken), r) = taken(:);
    used(r) = used(r) + numel(taken);
    r = r + 1;
  end
  s.used(records + 1) = used;
end

function d = head_due(q)
  d = Inf;
  if q.count > 0
    d = q.batches{q.first}.due(q.at);
  end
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

function s = edf_stream_push(w, s, digital)
% EDF_STREAM_PUSH  Add digital values at the next positions; write the data records they complete.
%   S = EDF_STREAM_PUSH(W, S, DIGITAL) with DIGITAL C-by-m keeps what does
%   not fill a record in S.buffer (C-by-samples per record) and writes the
%   records completed (EDF_STREAM_RECORDS). It notes when the oldest sample
%   of the records not yet flushed was given (see EDF_STREAM_TICK).
  m = size(digital, 2);
  spr = s.per_record;
  used = s.buffered;
  now = toc(s.clock);
  if used == 0
    s.given_at = now;
  end
  if used + m < spr
    s.buffer(:, used + 1:used + m) = digital;
    s.buffered = used + m;
    s.next = s.next + m;
    return;
  end
  head = spr - used;
  whole = floor((m - head) / spr);
  if used == 0 && head + whole * spr == m
    complete = digital;   % whole records from a record's start: nothing to join
  else
    complete = [s.buffer(:, 1:used), digital(:, 1:head + whole * spr)];
  end
  rest = m - head - whole * spr;
  s.buffer(:, 1:rest) = digital(:, m - rest + 1:m);
  s.buffered = rest;
  s.next = s.next + m;
  if isnan(s.unflushed_since)
    s.unflushed_since = s.given_at;   % the oldest sample of the records now written
  end
  s.given_at = now;
  s = edf_stream_records(w, s, complete);
end

function s = edf_stream_push(w, s, digital)
% EDF_STREAM_PUSH  Add digital values at the next positions; write the data records they complete.
%   S = EDF_STREAM_PUSH(W, S, DIGITAL) with DIGITAL C-by-m keeps what does
%   not fill a record in S.buffer (C-by-samples per record) and writes the
%   records completed (EDF_STREAM_RECORDS).
  m = size(digital, 2);
  spr = s.per_record;
  used = s.buffered;
  if used + m < spr
    s.buffer(:, used + 1:used + m) = digital;
    s.buffered = used + m;
    s.next = s.next + m;
    return;
  end
  head = spr - used;
  whole = floor((m - head) / spr);
  complete = [s.buffer(:, 1:used), digital(:, 1:head + whole * spr)];
  rest = m - head - whole * spr;
  s.buffer(:, 1:rest) = digital(:, m - rest + 1:m);
  s.buffered = rest;
  s.next = s.next + m;
  s = edf_stream_records(w, s, complete);
end

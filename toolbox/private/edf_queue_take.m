function [bytes, q, taken] = edf_queue_take(q, before, room)
% EDF_QUEUE_TAKE  The TALs at the head of an annotation queue that are due and fit.
%   [BYTES, Q, TAKEN] = EDF_QUEUE_TAKE(Q, BEFORE, ROOM) takes, first in
%   first out, the TALs whose due position is below BEFORE (Inf: every
%   one) as long as they fit in ROOM bytes together, and returns their
%   bytes (uint8 row), the queue without them and how many they are. It
%   stops at the first TAL that is not due or does not fit, so the work is
%   that of the TALs taken, whatever waits behind them.
  bytes = zeros(1, 0, 'uint8');
  taken = 0;
  while q.count > 0 && room > 0
    batch = q.batches{q.first};
    at = q.at;
    base = 0;
    if at > 1
      base = batch.stop(at - 1);
    end
    % At most ROOM TALs fit in ROOM bytes: look no further than that.
    upto = min(numel(batch.stop), at + floor(room) - 1);
    fits = find(batch.stop(at:upto) - base <= room & batch.due(at:upto) < before, 1, 'last');
    if isempty(fits)
      return;
    end
    % Only a leading run counts: the first TAL that is not due stops it.
    late = find(batch.due(at:at + fits - 1) >= before, 1);
    if ~isempty(late)
      fits = late - 1;
      if fits == 0
        return;
      end
    end
    last = at + fits - 1;
    piece = batch.bytes(base + 1:batch.stop(last));
    bytes = [bytes, piece]; %#ok<AGROW>  (a few batches at most)
    room = room - numel(piece);
    taken = taken + fits;
    q.count = q.count - fits;
    q.bytes = q.bytes - numel(piece);
    if last == numel(batch.stop)
      q.batches{q.first} = [];
      q.first = q.first + 1;
      q.at = 1;
      if q.first > 64 && 2 * q.first > numel(q.batches)
        q.batches = q.batches(q.first:end);
        q.first = 1;
      end
    else
      q.at = last + 1;
      return;   % the next TAL did not fit or is not due
    end
  end
end

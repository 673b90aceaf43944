function [bytes, stop, onset] = edf_queue_drain(q)
% EDF_QUEUE_DRAIN  Every TAL waiting in an annotation queue, in order.
%   [BYTES, STOP, ONSET] = EDF_QUEUE_DRAIN(Q) gives their bytes (uint8 row),
%   where each ends in BYTES and their onsets (s); Q itself is not changed.
  bytes = zeros(1, 0, 'uint8');
  stop = zeros(1, 0);
  onset = zeros(1, 0);
  parts = cell(3, 0);
  for b = q.first:numel(q.batches)
    batch = q.batches{b};
    at = 1;
    base = 0;
    if b == q.first
      at = q.at;
      if at > 1
        base = batch.stop(at - 1);
      end
    end
    parts(:, end + 1) = {batch.bytes(base + 1:end); batch.stop(at:end) - base; batch.onset(at:end)}; %#ok<AGROW>
  end
  offset = 0;
  for k = 1:size(parts, 2)
    parts{2, k} = parts{2, k} + offset;
    offset = offset + numel(parts{1, k});
  end
  if ~isempty(parts)
    bytes = [parts{1, :}];
    stop = [parts{2, :}];
    onset = [parts{3, :}];
  end
end

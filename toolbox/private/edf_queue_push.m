function q = edf_queue_push(q, onset, due, bytes, stop)
% EDF_QUEUE_PUSH  Add TALs at the end of an annotation queue (EDF_QUEUE_NEW).
%   Q = EDF_QUEUE_PUSH(Q, ONSET, DUE, BYTES, STOP) adds N TALs: ONSET (1-by-N
%   s), DUE (1-by-N, the position from which a record may hold each),
%   BYTES (uint8 row of the N TALs one after the other) and STOP (1-by-N,
%   where each ends in BYTES). A small batch at the end is joined with the
%   new one, so TALs added one at a time make few batches; the cost is
%   that of the TALs added plus, at most, of 512 already waiting.
  n = numel(onset);
  if n == 0
    return;
  end
  batch = struct('onset', onset(:)', 'due', due(:)', 'bytes', reshape(bytes, 1, []), 'stop', stop(:)');
  last = numel(q.batches);
  if last >= q.first && numel(q.batches{last}.onset) < 512
    old = q.batches{last};
    batch = struct('onset', [old.onset, batch.onset], 'due', [old.due, batch.due], ...
                   'bytes', [old.bytes, batch.bytes], 'stop', [old.stop, batch.stop + numel(old.bytes)]);
    q.batches{last} = batch;
  else
    q.batches{last + 1} = batch;
  end
  q.count = q.count + n;
  q.bytes = q.bytes + numel(bytes);
end

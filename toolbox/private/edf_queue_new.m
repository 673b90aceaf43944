function q = edf_queue_new()
% EDF_QUEUE_NEW  An empty queue of annotations (TALs) waiting for a data record.
%   Q = EDF_QUEUE_NEW() returns the queue that EDF_QUEUE_PUSH fills and
%   EDF_QUEUE_TAKE and EDF_QUEUE_DRAIN empty, first in, first out. It holds
%   batches that are never changed once made (a struct each: onset s, due,
%   the position from which a record may take it, bytes, one uint8 row of
%   all the batch's TALs, and stop, where each TAL ends in it), so a state
%   that holds the queue can be copied, as MATLAB and Octave copy values,
%   without copying what waits: only the short list of batches is copied.
%   Fields: batches (cell), first (index of the head batch), at (index of
%   the head TAL in it), count (TALs waiting), bytes (their bytes).
  q = struct('batches', {cell(1, 0)}, 'first', 1, 'at', 1, 'count', 0, 'bytes', 0);
end

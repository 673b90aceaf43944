function state = scope_push(state, block)
% SCOPE_PUSH  Put a block's EEG samples into the live view's buffer.
%   STATE = SCOPE_PUSH(STATE, BLOCK) writes the samples of BLOCK (as
%   VX_READ returns it) at their positions; positions skipped since the
%   last block (a drop, a gap) are cleared to NaN, so they show as breaks.
%   A block whose positions start over (a new stream) clears the buffer.
  if isempty(block.sample)
    return;
  end
  if isfield(block, 'dropped_chunks')
    state.dropped_chunks = state.dropped_chunks + block.dropped_chunks;
    state.dropped_samples = state.dropped_samples + block.dropped_samples;
  end
  sample = double(block.sample);
  if sample(1) <= state.last
    state.ring(:) = NaN;
    state.last = -1;
  end
  n = state.size;
  if state.last >= 0 && sample(1) > state.last + 1
    skipped = state.last + 1:min(sample(1) - 1, state.last + n);
    state.ring(:, mod(skipped, n) + 1) = NaN;
  end
  keep = sample > sample(end) - n;    % a block longer than the buffer: its end
  columns = mod(sample(keep), n) + 1;
  state.ring(:, columns) = block.data(state.rows, keep);
  % Positions inside the block that it lacks (a drop within it) are breaks too.
  if numel(sample) > 1 && any(diff(sample(keep)) > 1)
    inside = sample(find(keep, 1)):sample(end);
    state.ring(:, mod(setdiff(inside, sample(keep)), n) + 1) = NaN;
  end
  state.last = sample(end);
  state.received = state.received + numel(sample);
end

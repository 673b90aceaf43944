function state = scope_push(state, block)
% SCOPE_PUSH  Put a block's EEG samples into the live view's buffer.
%   STATE = SCOPE_PUSH(STATE, BLOCK) writes the samples of BLOCK (as
%   VX_READ returns it) at their positions, each lane from the block's row
%   of its label (a stream restored after a lost link may map its rows
%   otherwise; a lane whose label the block lacks gets a break); positions
%   skipped since the last block (a drop, a gap) are cleared to NaN, so
%   they show as breaks. A block whose positions start over (a new stream
%   or recording) clears the buffer.
  if isempty(block.sample)
    return;
  end
  if isfield(block, 'dropped_chunks')
    state.dropped_chunks = state.dropped_chunks + block.dropped_chunks;
    state.dropped_samples = state.dropped_samples + block.dropped_samples;
  end
  if isfield(block, 'channels') && ~isequal(block.channels.labels, state.source_labels)
    state = lanes_by_label(state, block.channels);
  end
  sample = double(block.sample);
  if sample(1) <= state.last
    state.ring(:) = NaN;
    state.last = -1;
    state.generation = state.generation + 1;
  end
  n = state.size;
  if state.last >= 0 && sample(1) > state.last + 1
    skipped = state.last + 1:min(sample(1) - 1, state.last + n);
    state.ring(:, mod(skipped, n) + 1) = NaN;
  end
  keep = sample > sample(end) - n;    % a block longer than the buffer: its end
  columns = mod(sample(keep), n) + 1;
  if all(state.source > 0)
    state.ring(:, columns) = block.data(state.source, keep);
  else
    found = state.source > 0;
    state.ring(~found, columns) = NaN;
    state.ring(found, columns) = block.data(state.source(found), keep);
  end
  % Positions inside the block that it lacks (a drop within it) are breaks too.
  if numel(sample) > 1 && any(diff(sample(keep)) > 1)
    inside = sample(find(keep, 1)):sample(end);
    state.ring(:, mod(setdiff(inside, sample(keep)), n) + 1) = NaN;
  end
  state.last = sample(end);
  state.received = state.received + numel(sample);
end

function state = lanes_by_label(state, channels)
  % Each lane's row among the block's EEG rows of the same label (0: none).
  eeg = strcmp(channels.kinds, 'EEG');
  labels = channels.labels;
  labels(~eeg) = {''};
  [~, state.source] = ismember(state.labels, labels);
  state.source_labels = channels.labels;
end

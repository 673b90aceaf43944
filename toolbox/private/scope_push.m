function state = scope_push(state, block)
% SCOPE_PUSH  Put a block's samples into the live view's buffer.
%   STATE = SCOPE_PUSH(STATE, BLOCK) writes the samples of BLOCK (as
%   VX_READ returns it) at their positions, each row of the buffer from the
%   block's row of its label (a stream restored after a lost link may map
%   its rows otherwise; a row whose label the block lacks gets a break);
%   positions skipped since the last block (a drop, a gap) are cleared to
%   NaN, so they show as breaks. A block whose positions start over (a new
%   stream or recording) clears the buffer. The EEG lanes go through the
%   display filter (SCOPE_FILTER_APPLY) on their way in, from the state the
%   last block left, afresh after a break; BLOCK itself is not changed.
  if isempty(block.sample)
    return;
  end
  if isfield(block, 'dropped_chunks')
    state.dropped_chunks = state.dropped_chunks + block.dropped_chunks;
    state.dropped_samples = state.dropped_samples + block.dropped_samples;
  end
  if isfield(block, 'channels') && ~isequal(block.channels.labels, state.source_labels)
    state = rows_by_label(state, block.channels);
  end
  sample = double(block.sample);
  if sample(1) <= state.last
    state.ring(:) = NaN;
    state.raw(:) = NaN;
    state.last = -1;
    state.generation = state.generation + 1;
    state.fresh(:) = true;
  end
  n = state.size;
  if state.last >= 0 && sample(1) > state.last + 1
    skipped = state.last + 1:min(sample(1) - 1, state.last + n);
    state.ring(:, mod(skipped, n) + 1) = NaN;
    state = clear_raw(state, skipped);
    state.fresh(:) = true;
  end
  found = state.source > 0;
  if all(found)
    values = block.data(state.source, :);
  else
    values = NaN(numel(state.source), numel(sample));
    values(found, :) = block.data(state.source(found), :);
  end
  keep = sample > sample(end) - n;    % a block longer than the buffer: its end
  columns = mod(sample(keep), n) + 1;
  lanes = numel(state.rows);
  if ~isempty(state.stages)
    raw = values(1:lanes, :);
    recent = sample > sample(end) - state.raw_size;
    state.raw(:, mod(sample(recent), state.raw_size) + 1) = raw(:, recent);
    [state.stages, values(1:lanes, :), state.fresh] = scope_filter_apply(state.stages, raw, state.fresh);
  end
  state.ring(:, columns) = values(:, keep);
  % Positions inside the block that it lacks (a drop within it) are breaks too.
  if numel(sample) > 1 && any(diff(sample(keep)) > 1)
    inside = sample(find(keep, 1)):sample(end);
    missing = setdiff(inside, sample(keep));
    state.ring(:, mod(missing, n) + 1) = NaN;
    state = clear_raw(state, missing);
  end
  state.last = sample(end);
  state.received = state.received + numel(sample);
end

function state = clear_raw(state, positions)
  if state.raw_size > 0 && ~isempty(positions)
    positions = positions(positions > positions(end) - state.raw_size);
    state.raw(:, mod(positions, state.raw_size) + 1) = NaN;
  end
end

function state = rows_by_label(state, channels)
  % Each buffer row's row among the block's rows of the same label and a
  % kind the view shows (0: none).
  labels = channels.labels;
  labels(~ismember(channels.kinds, {'EEG', 'accelerometer', 'gyroscope'})) = {''};
  [~, state.source] = ismember([state.labels, state.motion_labels], labels);
  state.source_labels = channels.labels;
end

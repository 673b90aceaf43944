function state = scope_state(channels, rate, seconds, shown)
% SCOPE_STATE  The live view's buffer: the last SECONDS of each row it shows, on the sample grid.
%   STATE = SCOPE_STATE(CHANNELS, RATE, SECONDS, SHOWN) makes an empty
%   buffer at RATE Hz for the rows of the channel map CHANNELS that SHOWN
%   names: SHOWN.rows (the EEG rows, one lane each), SHOWN.motion (the
%   accelerometer and gyroscope rows of the motion panel, or none) and the
%   display filter of the EEG lanes, SHOWN.high_pass and SHOWN.notch (Hz,
%   [] for none; SCOPE_FILTER). The buffer is a ring of positions: sample k
%   sits at column mod(k, N) + 1, so a drop or a gap leaves NaN columns
%   (breaks in the traces) and writing a block costs only its own size.
%   RING holds what is drawn: the EEG lanes (filtered, when a filter is
%   on), then the motion rows as they are. With a filter on, RAW holds the
%   EEG lanes unfiltered for the signal check, its last 2 s only (RAW_SIZE
%   positions, on the same grid). SCOPE_PUSH fills it, taking each row's
%   samples from the block's row of the same label (SOURCE: the rows of
%   blocks whose labels are SOURCE_LABELS).
  rows = shown.rows(:)';
  motion = shown.motion(:)';
  n = max(2, round(seconds * rate));
  state = struct();
  state.rows = rows;
  state.labels = channels.labels(rows);
  state.motion_rows = motion;
  state.motion_labels = channels.labels(motion);
  state.motion_kinds = channels.kinds(motion);
  state.motion_units = channels.units(motion);
  state.channels = channels;
  state.source = [rows, motion];          % the block rows of the ring's rows
  state.source_labels = channels.labels;  % the labels of the blocks SOURCE was found in
  state.rate = rate;
  state.size = n;
  state.ring = nan(numel(rows) + numel(motion), n);
  state.stages = scope_filter(rate, shown.high_pass, shown.notch, numel(rows));
  state.fresh = true(numel(rows), 1);     % lanes whose filter starts at their next sample
  state.raw_size = 0;
  state.raw = zeros(numel(rows), 0);
  if ~isempty(state.stages)
    state.raw_size = min(n, max(2, round(2 * rate)));
    state.raw = nan(numel(rows), state.raw_size);
  end
  state.last = -1;            % the newest sample position written; -1: none yet
  state.generation = 0;       % counts the times the positions started over
  state.received = 0;         % samples pushed
  state.dropped_chunks = 0;
  state.dropped_samples = 0;
end

function state = scope_state(channels, rate, seconds)
% SCOPE_STATE  The live view's buffer: the last SECONDS of each EEG row on the sample grid.
%   STATE = SCOPE_STATE(CHANNELS, RATE, SECONDS) makes an empty buffer for
%   the EEG rows of the channel map CHANNELS at RATE Hz, one lane per EEG
%   channel. The buffer is a ring of positions: sample k sits at column
%   mod(k, N) + 1, so a drop or a gap leaves NaN columns (breaks in the
%   traces) and writing a block costs only its own size. SCOPE_PUSH fills
%   it, taking each lane's samples from the block's row of the same label
%   (SOURCE: the rows of blocks whose labels are SOURCE_LABELS).
  eeg = find(strcmp(channels.kinds, 'EEG'));
  n = max(2, round(seconds * rate));
  state = struct();
  state.rows = eeg;
  state.labels = channels.labels(eeg);
  state.channels = channels;
  state.source = eeg;                     % the block rows of the lanes
  state.source_labels = channels.labels;  % the labels of the blocks SOURCE was found in
  state.rate = rate;
  state.size = n;
  state.ring = nan(numel(eeg), n);
  state.last = -1;            % the newest sample position written; -1: none yet
  state.generation = 0;       % counts the times the positions started over
  state.received = 0;         % samples pushed
  state.dropped_chunks = 0;
  state.dropped_samples = 0;
end

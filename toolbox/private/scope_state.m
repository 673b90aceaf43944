function state = scope_state(channels, rate, seconds)
% SCOPE_STATE  The live view's buffer: the last SECONDS of each EEG row on the sample grid.
%   STATE = SCOPE_STATE(CHANNELS, RATE, SECONDS) makes an empty buffer for
%   the EEG rows of the channel map CHANNELS at RATE Hz. The buffer is a
%   ring of positions: sample k sits at column mod(k, N) + 1, so a drop or
%   a gap leaves NaN columns (breaks in the traces) and writing a block
%   costs only its own size. SCOPE_PUSH fills it.
  eeg = find(strcmp(channels.kinds, 'EEG'));
  n = max(2, round(seconds * rate));
  state = struct();
  state.rows = eeg;
  state.labels = channels.labels(eeg);
  state.channels = channels;
  state.rate = rate;
  state.size = n;
  state.ring = nan(numel(eeg), n);
  state.last = -1;            % the newest sample position written; -1: none yet
  state.received = 0;         % samples pushed
  state.dropped_chunks = 0;
  state.dropped_samples = 0;
end

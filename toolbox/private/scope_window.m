function [time, traces] = scope_window(state)
% SCOPE_WINDOW  The live view's buffer in time order, with each position's time.
%   [TIME, TRACES] = SCOPE_WINDOW(STATE) gives the last STATE.size positions
%   up to the newest (1-by-N seconds on the stream's clock) and the EEG rows
%   there (rows-by-N, NaN where no sample is).
  n = state.size;
  positions = state.last - n + 1:state.last;
  time = positions / state.rate;
  traces = state.ring(:, mod(positions, n) + 1);
  traces(:, positions < 0) = NaN;
end

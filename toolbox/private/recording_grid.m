function [grid, positions] = recording_grid(recording)
% RECORDING_GRID  A recording's samples on its continuous grid from position 0.
%   [GRID, POSITIONS] = RECORDING_GRID(RECORDING) returns the channels-by-N
%   matrix of positions 0 .. N - 1 (N: the last sample's position + 1),
%   each sample in its column and the positions without one (lost samples,
%   gaps: RECORDING_FILLS) holding 0, and POSITIONS, 0 .. N - 1. The
%   continuous formats (BrainVision, EEGLAB) hold this grid, so every
%   sample keeps its place on the recording's clock.
  sample = double(recording.sample);
  count = size(recording.data, 1);
  if isempty(sample)
    grid = zeros(count, 0);
    positions = zeros(1, 0);
    return;
  end
  n = sample(end) + 1;
  if numel(sample) == n
    grid = double(recording.data);   % a sample at every position: the data are the grid
  else
    grid = zeros(count, n);
    grid(:, sample + 1) = double(recording.data);
  end
  positions = 0:n - 1;
end

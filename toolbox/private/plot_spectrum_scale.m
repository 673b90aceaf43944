function [limits, ticks, typical, levels] = plot_spectrum_scale(density)
% PLOT_SPECTRUM_SCALE  The power range a spectrum plot shows, set by its typical channels.
%   [LIMITS, TICKS, TYPICAL, LEVELS] = PLOT_SPECTRUM_SCALE(DENSITY) takes the
%   power spectral densities DENSITY (channels-by-bins, the bins shown) and
%   returns LIMITS, [low, high] in decades (log10 of the power), TICKS, the
%   whole decades to label (at most 9), TYPICAL, a logical column: the
%   channels that set the range, and LEVELS, each channel's median log10
%   power over its finite, non-zero bins (NaN for none).
%
%   A channel at the rail or held flat has no power, or far less than the
%   others (an electrode off the skin), and one with an artefact far more:
%   a channel is typical when its level is within 2 decades of the median
%   level of all channels (of the highest, when that leaves none). The range
%   runs from the 1st percentile of the typical channels' finite, non-zero
%   log powers to their highest, out to half decades, at least 2 decades
%   and at most 8 (the top kept: peaks matter more than the floor). Every
%   channel is drawn within it (clamped at its edges), none widens it.
  rows = size(density, 1);
  logs = log10(double(density));
  logs(~isfinite(logs)) = NaN;   % 0 (a rail, a flat channel), Inf and NaN take no part
  levels = NaN(rows, 1);
  for r = 1:rows
    v = logs(r, ~isnan(logs(r, :)));
    if ~isempty(v)
      levels(r) = median(v);
    end
  end
  known = ~isnan(levels);
  typical = false(rows, 1);
  if any(known)
    typical = known & abs(levels - median(levels(known))) <= 2;
    if ~any(typical)
      typical = known & levels >= max(levels(known)) - 2;
    end
  end
  values = logs(typical, :);
  values = sort(values(~isnan(values)));
  if isempty(values)
    values = [-1, 1];   % nothing to scale by: a range around 1 uV^2/Hz
  end
  low = values(max(1, ceil(0.01 * numel(values))));
  high = values(end);
  low = floor(2 * low) / 2;
  high = ceil(2 * high) / 2;
  if high - low < 2
    centre = (high + low) / 2;
    low = floor(2 * (centre - 1)) / 2;
    high = low + 2;
  end
  low = max(low, high - 8);
  limits = [low, high];
  step = max(1, ceil((floor(high) - ceil(low)) / 8));
  ticks = ceil(low):step:floor(high);
end

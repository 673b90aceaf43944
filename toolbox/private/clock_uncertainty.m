function u = clock_uncertainty(fit, k)
% CLOCK_UNCERTAINTY  How far a clock fit may misplace stream positions.
%   U = CLOCK_UNCERTAINTY(FIT, K) is, in seconds, the fit's scatter plus
%   the distance of each position K from where the line is best known,
%   times the bound on the drift's error (see VX_CLOCK_FIT). The link
%   latency's own error comes on top of it.
  u = fit.scatter_s + abs(k - fit.center_sample) * fit.seconds_per_sample * fit.drift_uncertainty_ppm * 1e-6;
end

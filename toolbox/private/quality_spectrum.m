function [density, frequencies] = quality_spectrum(x, rate, seconds)
% QUALITY_SPECTRUM  Power spectral density of each row, by averaged periodograms.
%   [DENSITY, FREQUENCIES] = QUALITY_SPECTRUM(X, RATE, SECONDS) splits each row of
%   X (rows-by-samples, RATE Hz) into segments of SECONDS (or the whole row
%   when it is shorter), each with its mean removed and a Hann window,
%   overlapping by half, and averages their one-sided periodograms. DENSITY
%   is rows-by-bins in X's units squared per Hz (its sum times the bin width
%   is the rows' variance), FREQUENCIES 1-by-bins in Hz, from 0 to RATE/2.
%   Plain fft: no toolbox needed. NaN samples (gaps) are taken as 0 after
%   the mean is removed.
  [rows, n] = size(x);
  len = min(n, max(2, round(seconds * rate)));
  if n < 2
    density = zeros(rows, 1);
    frequencies = 0;
    return;
  end
  window = 0.5 - 0.5 * cos(2 * pi * (0:len - 1)' / len);
  hop = max(1, floor(len / 2));
  starts = 1:hop:n - len + 1;
  bins = floor(len / 2) + 1;
  frequencies = (0:bins - 1) * (rate / len);
  density = zeros(rows, bins);
  norm = rate * sum(window .^ 2);
  batch = max(1, floor(2e6 / len));   % segments per fft call: memory stays bounded
  for r = 1:rows
    total = zeros(bins, 1);
    for first = 1:batch:numel(starts)
      at = starts(first:min(first + batch - 1, numel(starts)));
      segments = x(r, bsxfun(@plus, (0:len - 1)', at));
      segments = reshape(segments, len, numel(at));
      missing = isnan(segments);
      segments(missing) = 0;
      means = sum(segments, 1) ./ max(1, sum(~missing, 1));
      segments = bsxfun(@minus, segments, means);
      segments(missing) = 0;
      spectrum = fft(bsxfun(@times, segments, window));
      total = total + sum(abs(spectrum(1:bins, :)) .^ 2, 2);
    end
    one_sided = total' / (numel(starts) * norm);
    one_sided(2:end - (mod(len, 2) == 0)) = 2 * one_sided(2:end - (mod(len, 2) == 0));
    density(r, :) = one_sided;
  end
end

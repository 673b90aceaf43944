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
  firsts = 1:batch:numel(starts);
  index = [];
  if isscalar(firsts)
    index = bsxfun(@plus, (0:len - 1)', starts);   % one batch: its indices, made once for every row
  end
  for r = 1:rows
    total = zeros(bins, 1);
    row = x(r, :);
    for first = firsts
      at = index;
      if isempty(at)
        at = bsxfun(@plus, (0:len - 1)', starts(first:min(first + batch - 1, numel(starts))));
      end
      segments = reshape(row(at), size(at));
      missing = isnan(segments);
      if any(missing(:))
        segments(missing) = 0;
        means = sum(segments, 1) ./ max(1, sum(~missing, 1));
        segments = bsxfun(@minus, segments, means);
        segments(missing) = 0;
      else
        segments = bsxfun(@minus, segments, sum(segments, 1) ./ len);   % the usual segment: no gap to leave out
      end
      spectrum = fft(bsxfun(@times, segments, window));
      spectrum = spectrum(1:bins, :);
      total = total + sum(real(spectrum) .^ 2 + imag(spectrum) .^ 2, 2);   % |X|^2 without the square root
    end
    one_sided = total' / (numel(starts) * norm);
    one_sided(2:end - (mod(len, 2) == 0)) = 2 * one_sided(2:end - (mod(len, 2) == 0));
    density(r, :) = one_sided;
  end
end

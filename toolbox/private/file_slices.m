function out = file_slices(v, first, last, separator)
% FILE_SLICES  Many slices of a row, one after the other, in one pass.
%   OUT = FILE_SLICES(V, FIRST, LAST, SEPARATOR) is the row of V(FIRST(k):
%   LAST(k)) for every k in turn, each followed by SEPARATOR (an element of
%   V's class). A slice with LAST(k) < FIRST(k) is empty. The cost is a
%   few passes over OUT, with no slice made on its own.
  first = reshape(first, 1, []);
  counts = max(reshape(last, 1, []) - first + 1, 0);
  total = sum(counts);
  offsets = cumsum(counts) - counts;
  full = find(counts > 0);
  % the slice of each element taken: a step at each slice's first element
  steps = zeros(1, total);
  steps(offsets(full) + 1) = diff([0, full]);
  slice = cumsum(steps);
  out = repmat(separator, 1, total + numel(counts));
  out((1:total) + slice - 1) = v(first(slice) + (1:total) - 1 - offsets(slice));
end

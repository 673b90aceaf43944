function out = edf_tal_time(seconds, signed)
% EDF_TAL_TIME  Seconds as TALs and the header write them: [+-]whole[.fraction].
%   OUT = EDF_TAL_TIME(SECONDS, true) gives a cell of texts with a sign, one
%   per element of SECONDS, to 0.1 us without trailing zeros;
%   EDF_TAL_TIME(SECONDS, false) the text of one unsigned value.
  tick = 1e7;
  ticks = round(seconds(:)' * tick);
  whole = floor(abs(ticks) / tick);
  part = abs(ticks) - whole * tick;
  signs = repmat('+', 1, numel(ticks));
  signs(ticks < 0) = '-';
  % All at once: one text, the trailing zeros (and a bare '.') of each
  % value cut by one replacement, then cut into the values at the line ends.
  text = sprintf('%c%d.%07d\n', [double(signs); whole; part]);
  text = regexprep(text, '\.?0*\n', '\n');
  ends = find(text == char(10));
  text(ends) = [];
  out = cell(1, 0);
  if ~isempty(ends)
    out = mat2cell(text, 1, diff([0, ends]) - 1);
  end
  if ~signed
    out = regexprep(out{1}, '^\+', '');
  end
end

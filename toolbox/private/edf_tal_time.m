function out = edf_tal_time(seconds, signed, form)
% EDF_TAL_TIME  Seconds as TALs and the header write them: [+-]whole[.fraction].
%   OUT = EDF_TAL_TIME(SECONDS, true) gives a cell of texts with a sign, one
%   per element of SECONDS, to 0.1 us without trailing zeros;
%   EDF_TAL_TIME(SECONDS, false) the text of one unsigned value.
%   EDF_TAL_TIME(SECONDS, true, 'column') gives the signed texts as
%   FILE_JOIN's column {CHARS, LENGTHS} instead, with no text made per
%   value.
  tick = 1e7;
  ticks = round(seconds(:)' * tick);
  whole = floor(abs(ticks) / tick);
  part = abs(ticks) - whole * tick;
  signs = repmat('+', 1, numel(ticks));
  signs(ticks < 0) = '-';
  % All at once: one text of every value with its 7 decimals, then the
  % trailing zeros of each (and a bare '.') and the line ends cut out.
  text = sprintf('%c%d.%07d\n', [double(signs); whole; part]);
  zeros_at_end = zeros(size(part));
  for d = 1:7
    zeros_at_end = zeros_at_end + (mod(part, 10 ^ d) == 0);
  end
  cut = zeros_at_end + (zeros_at_end == 7);   % with the '.' of a whole number
  ends = find(text == char(10));
  edges = zeros(1, numel(text) + 1);
  edges(ends - cut) = 1;
  edges(ends + 1) = -1;
  lengths = diff([0, ends]) - 1 - cut;
  text(cumsum(edges(1:end - 1)) > 0) = [];
  if nargin > 2 && strcmp(form, 'column')
    out = {text, lengths};
    return;
  end
  out = cell(1, 0);
  if ~isempty(ends)
    out = mat2cell(text, 1, lengths);
  end
  if ~signed
    out = regexprep(out{1}, '^\+', '');
  end
end

function text = file_join(n, varargin)
% FILE_JOIN  N rows of text made of columns of pieces, all rows at once.
%   TEXT = FILE_JOIN(N, COLUMN, ...) gives one char row: for each of the N
%   rows in turn, its piece of every COLUMN, one after the other. A COLUMN
%   is a char row (the same piece in every row), a 1-by-N cell of texts, or
%   {CHARS, LENGTHS}: the N pieces one after the other in the char row
%   CHARS and their lengths (1-by-N, FILE_NUMBERS gives numbers so). The
%   cost is a few passes over the text made, with no text made per row.
  count = numel(varargin);
  widths = zeros(count, n);
  for c = 1:count
    column = varargin{c};
    if ischar(column)
      widths(c, :) = numel(column);
    elseif iscellstr(column)
      varargin{c} = {[column{:}], cellfun('length', reshape(column, 1, []))};
      widths(c, :) = varargin{c}{2};
    else
      widths(c, :) = column{2};
    end
  end
  starts = reshape(cumsum(widths(:)) - widths(:), count, n);   % of each piece, from 0
  text = char(zeros(1, sum(widths(:))));
  for c = 1:count
    column = varargin{c};
    if ischar(column)
      if ~isempty(column)
        text(bsxfun(@plus, starts(c, :)', 1:numel(column))) = repmat(column, n, 1);
      end
    elseif ~isempty(column{1})
      text(places(starts(c, :), column{2})) = column{1};
    end
  end
end

function at = places(starts, lengths)
  % Where each char of pieces of LENGTHS goes, piece k from STARTS(k) + 1.
  lengths = reshape(lengths, 1, []);
  given = cumsum(lengths) - lengths;   % where each piece starts in its own chars
  full = find(lengths > 0);
  % the piece of each char: a step at each piece's first char
  steps = zeros(1, sum(lengths));
  steps(given(full) + 1) = diff([0, full]);
  piece = cumsum(steps);
  shift = reshape(starts, 1, []) - given;
  at = (1:numel(piece)) + shift(piece);
end

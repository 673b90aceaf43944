function text = text_tsv(header, rows)
% TEXT_TSV  A table as BIDS's tab-separated text: a header line, one line per row.
%   TEXT = TEXT_TSV(HEADER, ROWS) writes the 1-by-M cell HEADER and the
%   N-by-M cell ROWS: texts as they are (tabs and line ends as spaces),
%   numbers with up to 15 significant digits, enough for an onset of hours
%   at 16000 Hz to name its sample (NaN, [] and '' as "n/a"),
%   every line ending in LF.
  lines = cell(1, size(rows, 1) + 1);
  lines{1} = strjoin(header, sprintf('\t'));
  for r = 1:size(rows, 1)
    cells = cell(1, size(rows, 2));
    for c = 1:size(rows, 2)
      cells{c} = cell_text(rows{r, c});
    end
    lines{r + 1} = strjoin(cells, sprintf('\t'));
  end
  text = [strjoin(lines, sprintf('\n')) sprintf('\n')];
end

function text = cell_text(v)
  if ischar(v) && ~isempty(v)
    text = v;
    text(double(text) < 32) = ' ';
  elseif isnumeric(v) && isscalar(v) && isfinite(v)
    text = sprintf('%.15g', v);
  else
    text = 'n/a';
  end
end

function rows = plot_text_rows(left, right, most)
% PLOT_TEXT_ROWS  Rows for labels along an axis, so that none covers another.
%   ROWS = PLOT_TEXT_ROWS(LEFT, RIGHT, MOST) takes the extents of N labels
%   along the axis (LEFT and RIGHT, 1-by-N, in any one unit: what each
%   needs, its margin included) and gives each the first of MOST rows in
%   which it clears the labels already placed there, taken in order of
%   LEFT; 0 for a label no row has room for (left out: thinned, its mark
%   drawn without it). ROWS is 1-by-N, in the labels' own order.
  n = numel(left);
  rows = zeros(1, n);
  ends = -Inf(1, most);     % where each row's last label ends
  [~, order] = sort(left);
  for k = order(:)'
    row = find(ends < left(k), 1);
    if ~isempty(row)
      rows(k) = row;
      ends(row) = right(k);
    end
  end
end

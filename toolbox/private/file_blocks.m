function cuts = file_blocks(row, block, enders)
% FILE_BLOCKS  Where to cut a long row into blocks that end at a delimiter.
%   CUTS = FILE_BLOCKS(ROW, BLOCK, ENDERS) gives 0 and the positions of the
%   last element of each block: each block of ROW is CUTS(k) + 1 ..
%   CUTS(k + 1), ends at the first element that is one of ENDERS at or
%   after BLOCK elements (or at the row's end) and so holds whole records
%   (TALs, lines). Work over blocks of a bounded size keeps its arrays in
%   the processor's cache, so its cost stays linear in a long row's length.
  n = numel(row);
  cuts = 0;
  while n - cuts(end) > block
    from = cuts(end) + block;
    window = 4096;
    at = [];
    while isempty(at) && from <= n
      last = min(n, from + window - 1);
      at = find(ismember(row(from:last), enders), 1) + from - 1;
      from = last + 1;
      window = 2 * window;
    end
    if isempty(at)
      at = n;
    end
    cuts(end + 1) = at; %#ok<AGROW>  (one a block)
  end
  if cuts(end) < n || n == 0
    cuts(end + 1) = n;
  end
end

function [header, rows] = bids_tsv_read(filename)
% BIDS_TSV_READ  A BIDS tab-separated file as its header (1-by-M cell) and rows (N-by-M cell of texts).
%   Raises 'vexora:file:unreadable' when the file cannot be read and
%   'vexora:file:badFormat' when a row has another number of columns than
%   the header.
  text = file_read_text(filename);
  lines = regexp(text, '\r?\n', 'split');
  lines = lines(~cellfun(@isempty, lines));
  if isempty(lines)
    error('vexora:file:badFormat', '"%s" has no header line.', filename);
  end
  header = regexp(lines{1}, '\t', 'split');
  rows = cell(numel(lines) - 1, numel(header));
  for k = 2:numel(lines)
    cells = regexp(lines{k}, '\t', 'split');
    if numel(cells) ~= numel(header)
      error('vexora:file:badFormat', '"%s" line %d has %d columns, its header %d.', filename, k, ...
            numel(cells), numel(header));
    end
    rows(k - 1, :) = cells;
  end
end

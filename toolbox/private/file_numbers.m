function column = file_numbers(format, values)
% FILE_NUMBERS  Numbers written by one format, as a column of FILE_JOIN.
%   COLUMN = FILE_NUMBERS(FORMAT, VALUES) is {CHARS, LENGTHS}: each of the
%   1-by-N VALUES written by the sprintf FORMAT (one conversion, no line
%   break, e.g. '%d'), the texts one after the other in CHARS, and their
%   lengths, from one sprintf over them all.
  chars = sprintf([format char(10)], values);
  ends = find(chars == char(10));
  chars(ends) = [];
  column = {chars, diff([0, ends]) - 1};
end

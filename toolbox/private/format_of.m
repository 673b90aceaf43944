function [format, filename] = format_of(fname, filename, use)
% FORMAT_OF  The row of FORMAT_TABLE for a file name, by its ending.
%   [FORMAT, FILENAME] = FORMAT_OF(FNAME, FILENAME, USE), FILENAME as text, raises
%   "vexora:mex:invalidArgument" for FNAME, naming the endings it takes,
%   when FILENAME is not text or its ending has no row for USE: 'any'
%   (every format), 'live' (written as it records) or 'bids' (taken by BIDS).
  formats = format_table(use);
  [filename, extension] = file_extension(fname, filename);
  format = formats(strcmp({formats.extension}, extension));
  if isempty(format)
    check_misuse(fname, 'FILENAME must end in %s ("%s").', text_list({formats.extension}), filename);
  end
end

function [format, filename] = file_format(fname, filename, use)
% FILE_FORMAT  The row of FILE_FORMATS for a file name, by its ending.
%   [FORMAT, FILENAME] = FILE_FORMAT(FNAME, FILENAME, USE), FILENAME as text, raises
%   "vexora:mex:invalidArgument" for FNAME, naming the endings it takes,
%   when FILENAME is not text or its ending has no row for USE: 'any'
%   (every format), 'live' (written as it records) or 'bids' (taken by BIDS).
  formats = file_formats(use);
  [filename, extension] = file_extension(fname, filename);
  format = formats(strcmp({formats.extension}, extension));
  if isempty(format)
    vx_misuse(fname, 'FILENAME must end in %s ("%s").', file_format_list({formats.extension}), filename);
  end
end

function [filename, extension] = file_extension(fname, filename)
% FILE_EXTENSION  A file name given as text, and its extension in lower case.
%   [FILENAME, EXTENSION] = FILE_EXTENSION(FNAME, FILENAME) raises
%   "vexora:mex:invalidArgument" for FNAME when FILENAME is not one row of
%   text.
  if isa(filename, 'string') && isscalar(filename)
    filename = char(filename);
  end
  if ~ischar(filename) || ~isrow(filename)
    check_misuse(fname, 'FILENAME must be a text.');
  end
  [~, ~, extension] = fileparts(filename);
  extension = lower(extension);
end

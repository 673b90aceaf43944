function [filename, extension] = file_extension(filename)
% FILE_EXTENSION  A file name given as text, and its extension in lower case.
%   Raises "vexora:mex:invalidArgument" when FILENAME is not one row of text.
  if isa(filename, 'string')
    filename = char(filename);
  end
  if ~ischar(filename) || ~isrow(filename)
    error('vexora:mex:invalidArgument', 'FILENAME must be a text.');
  end
  [~, ~, extension] = fileparts(filename);
  extension = lower(extension);
end

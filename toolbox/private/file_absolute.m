function name = file_absolute(name)
% FILE_ABSOLUTE  A file name as an absolute path.
%   NAME = FILE_ABSOLUTE(NAME) puts the current folder in front of a
%   relative NAME, so that the name still leads to the same file after a
%   change of folder (an 'OnBlock' function may cd while a recording runs).
  if isempty(regexp(name, '^([\\/]|[A-Za-z]:)', 'once'))
    name = fullfile(pwd, name);
  end
end

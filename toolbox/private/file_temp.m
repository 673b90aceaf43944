function temp = file_temp(filename)
% FILE_TEMP  A temporary file name beside FILENAME that cannot be mistaken for it.
%   TEMP = FILE_TEMP(FILENAME) is ".<name>.<random>.part" in FILENAME's
%   folder: the same file system, so renaming it over FILENAME replaces
%   FILENAME in one step.
  [folder, name, extension] = fileparts(filename);
  [~, random] = fileparts(tempname());
  temp = fullfile(folder, sprintf('.%s%s.%s.part', name, extension, regexprep(random, '[^A-Za-z0-9]', '')));
end

function file = file_beside(filename, name, field)
% FILE_BESIDE  The file NAME that the header FILENAME names, in the header's own folder.
%   FILE = FILE_BESIDE(FILENAME, NAME, FIELD) returns NAME in the folder of
%   FILENAME, and raises 'vexora:file:badFormat' (naming the header's FIELD)
%   when NAME is empty or a path: a header may only name a file beside
%   itself, so one made elsewhere cannot make vx_load read ../../etc/passwd
%   or any other file outside its folder.
  if ~ischar(name) || ~isrow(name) || any(name == '/' | name == '\' | name == ':') || any(strcmp(name, {'.', '..'}))
    error('vexora:file:badFormat', '"%s" is not a recording vx_load reads: its %s is not the name of a file in its folder.', ...
          filename, field);
  end
  file = fullfile(fileparts(filename), name);
end

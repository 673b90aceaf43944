function file_replace(temp, filename)
% FILE_REPLACE  Rename TEMP over FILENAME in one step, or raise 'vexora:file:writeFailed'.
%   Octave's rename is the system's rename(2), which replaces an existing
%   FILENAME atomically; MATLAB's movefile does the same within a folder.
  if exist('OCTAVE_VERSION', 'builtin')
    [status, message] = rename(temp, filename);
    ok = status == 0;
  else
    [ok, message] = movefile(temp, filename, 'f');
  end
  if ~ok
    error('vexora:file:writeFailed', 'Cannot put the finished "%s" in place: %s', filename, strrep(message, temp, filename));
  end
end

function me = file_process()
% FILE_PROCESS  This process as a file lock names it.
%   ME = FILE_PROCESS() is a struct host (the machine's name) and pid (the
%   process id). Octave has gethostname and getpid; MATLAB gives its process
%   id through feature('getpid') and the machine's name through the
%   system's hostname command, which Windows and Unix both have.
  persistent cached
  if isempty(cached)
    if exist('OCTAVE_VERSION', 'builtin')
      cached = struct('host', gethostname(), 'pid', double(getpid()));
    else
      [~, host] = system('hostname');
      cached = struct('host', strtrim(host), 'pid', double(feature('getpid')));
    end
  end
  me = cached;
end

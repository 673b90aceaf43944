function r = run_in_fresh_host(folder, lines, memory_kb, seconds)
% RUN_IN_FRESH_HOST  Run lines of code in a new process of this host.
%   R = RUN_IN_FRESH_HOST(FOLDER, LINES) writes LINES (a cell array of code
%   lines that must leave a struct r) as a script into FOLDER, runs it in a
%   new octave-cli or MATLAB process (MEX files of the same names may be
%   loaded in this one already) and returns r.
%   R = RUN_IN_FRESH_HOST(FOLDER, LINES, MEMORY_KB) limits the new Octave
%   process's address space to MEMORY_KB (ulimit -v of a POSIX shell), so
%   a huge allocation fails there instead of taking the machine's memory;
%   MATLAB, which cannot start under such a limit, runs without one.
%   R = RUN_IN_FRESH_HOST(FOLDER, LINES, MEMORY_KB, SECONDS) ends the new
%   process after SECONDS (coreutils' timeout), so code that would never
%   return fails the caller instead of holding it; MEMORY_KB may be [].
  result = fullfile(folder, 'fresh_result.mat');
  script = fullfile(folder, 'fresh_check.m');
  fid = fopen(script, 'w');
  fprintf(fid, '%s\n', lines{:});
  fprintf(fid, 'save(''%s'', ''r'');\n', result);
  fclose(fid);
  launcher = '';
  if nargin >= 4 && isunix()
    launcher = sprintf('timeout -k 5 %d ', ceil(seconds));
  end
  if exist('OCTAVE_VERSION', 'builtin')
    command = sprintf('%s"%s" --no-gui --norc --no-history --quiet --no-window-system --eval "run(''%s'')"', ...
                      launcher, fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), script);
    if nargin >= 3 && ~isempty(memory_kb) && isunix()
      command = sprintf('ulimit -v %d; %s', round(memory_kb), command);
    end
  else
    command = sprintf('%s"%s" -batch "run(''%s'')"', launcher, fullfile(matlabroot, 'bin', 'matlab'), script);
  end
  [status, output] = system(command);
  if status ~= 0 || ~isfile(result)
    error('fresh:host', 'the new process failed (status %d): %s', status, output);
  end
  loaded = load(result);
  r = loaded.r;
end


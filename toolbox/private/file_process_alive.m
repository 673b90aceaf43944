function alive = file_process_alive(pid)
% FILE_PROCESS_ALIVE  Whether the process PID runs on this machine.
%   ALIVE = FILE_PROCESS_ALIVE(PID). Octave's kill(PID, 0) sends no signal,
%   it only asks: "no such process" means it is gone, while a process of
%   another user answers "not permitted" and runs. MATLAB has no such call
%   and asks the system: ps -p on Unix, tasklist on Windows.
  alive = false;
  if ~isnumeric(pid) || ~isscalar(pid) || pid < 1 || pid ~= round(pid)
    return;   % kill(0, 0) would ask this process's whole group
  end
  if exist('OCTAVE_VERSION', 'builtin')
    [failed, message] = kill(pid, 0);
    alive = failed == 0 || isempty(strfind(lower(message), 'no such process'));
  elseif ispc
    [~, listed] = system(sprintf('tasklist /FI "PID eq %d" /NH', pid));
    alive = ~isempty(regexp(listed, sprintf('\\s%d\\s', pid), 'once'));
  else
    alive = system(sprintf('ps -p %d >/dev/null 2>&1', pid)) == 0;
  end
end

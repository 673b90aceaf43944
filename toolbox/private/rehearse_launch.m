function run = rehearse_launch(o, mex_dir, toolbox_dir)
% REHEARSE_LAUNCH  Start the rehearsal's child process and wait for its end.
%   RUN = REHEARSE_LAUNCH(O, MEX_DIR, TOOLBOX_DIR) writes the plan into the
%   folder O.Folder, starts a fresh process of this host with MEX_DIR first
%   on its path and TOOLBOX_DIR after it, bounded by O.TimeLimit (then an
%   interrupt, and 10 s later a kill, where the timeout program exists),
%   and waits for it. The child's printed text goes to a file. RUN holds
%   the names of the plan, the trace (the toolbox's and the child's lines),
%   the truth (the simulated SDK's lines) and the output, the exit status,
%   whether the bound stopped it (stopped) and the seconds it ran.
  folder = o.Folder;
  run.plan = fullfile(folder, 'rehearsal-plan.mat');
  run.trace = fullfile(folder, 'rehearsal-trace.txt');
  run.truth = fullfile(folder, 'rehearsal-truth.txt');
  run.output = fullfile(folder, 'rehearsal-output.txt');
  for name = {run.trace, run.truth, run.output}
    if exist(name{1}, 'file')
      delete(name{1});
    end
  end
  % The script's folder, or the function's, goes on the child's path too.
  where = o.script;
  if isempty(where)
    where = which(o.call{1});
  end
  plan = struct('script', o.script, 'call', {o.call}, 'home', fileparts(where), 'folder', folder, ...
                'trace', run.trace, ...
                'device', o.Device, 'seed', o.Seed, 'rate_code', rate_code(o.SampleRate), ...
                'timing', {o.Timing}, 'faults', {o.Faults});
  save(run.plan, 'plan', '-v7');

  entry = sprintf('addpath(''%s''); addpath(''%s''); vx_rehearse(struct(''rehearse_child'', ''%s''));', ...
                  toolbox_dir, mex_dir, run.plan);
  if exist('OCTAVE_VERSION', 'builtin')
    host = fullfile(matlabroot(), 'bin', 'octave-cli');
    if ~exist(host, 'file')
      host = 'octave-cli';
    end
    command = sprintf('"%s" --no-gui --norc --no-history --quiet --eval "%s exit(0);"', host, entry);
  else
    command = sprintf('"%s" -batch "%s"', fullfile(matlabroot(), 'bin', 'matlab'), entry);
  end
  bounded = ~ispc() && system('command -v timeout > /dev/null 2>&1') == 0;
  if bounded
    command = sprintf('timeout -s INT -k 10 %g %s', o.TimeLimit, command);
  end
  saved = {getenv('VXSIM_TRUTH_LOG'), getenv('VX_REHEARSE_TRACE')};
  setenv('VXSIM_TRUTH_LOG', run.truth);
  setenv('VX_REHEARSE_TRACE', run.trace);
  restore = onCleanup(@() restore_environment(saved));
  began = tic;
  run.status = system(sprintf('%s > "%s" 2>&1', command, run.output));
  run.run_s = toc(began);
  run.stopped = bounded && any(run.status == [124, 137]);
end

function code = rate_code(rate)
  % The SDK's frequency code of a rate (16000 Hz is 0 ... 250 Hz is 6).
  code = [];
  if isempty(rate)
    return;
  end
  rates = [16000, 8000, 4000, 2000, 1000, 500, 250];
  code = find(rates == rate, 1) - 1;
  if isempty(code)
    check_misuse('vx_rehearse', 'SampleRate must be one of %s Hz.', strjoin(arrayfun(@num2str, fliplr(rates), ...
                 'UniformOutput', false), ', '));
  end
end

function restore_environment(saved)
  setenv('VXSIM_TRUTH_LOG', saved{1});
  setenv('VX_REHEARSE_TRACE', saved{2});
end

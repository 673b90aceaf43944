function fig = scope_bench(mex_dir, varargin)
% SCOPE_BENCH  The live view's frame rate and CPU share, on the simulated headset.
%   FIG = SCOPE_BENCH(MEX_DIR) adds the toolbox and MEX_DIR (where
%   vx_core_mex and vx_sim are built) to the path and runs VX_SCOPE (its
%   loop form, with the spectrum panel, into an invisible figure) for 20 s
%   on each case, measuring the frames drawn per second of wall time and
%   the process's CPU time per second of wall time (the share of one core:
%   the view, the gateway's reads and the simulated headset's stream thread
%   together, all in this process):
%
%     case           device  rate      target
%     TERN 250 Hz    TERN    250 Hz    at least 10 frames/s
%     LYX 16 kHz     LYX     16000 Hz  at least 5 frames/s, nothing dropped
%
%   Run it headless on a virtual display to measure Octave's own toolkit:
%     xvfb-run -a octave --no-gui --eval "addpath('bench/octave'); scope_bench('build/octave/lib');"
%   It prints a table of the figures against the targets.
%
%   FIG = SCOPE_BENCH(MEX_DIR, 'Seconds', S) runs each case S seconds (a
%   smoke run: 2). FIG = SCOPE_BENCH(MEX_DIR, 'Options', C) gives VX_SCOPE
%   the options of the cell array C as well, as {'HighPass', 1, 'Notch',
%   50, 'Motion', true} to measure the display filter and the motion
%   panel. FIG is a struct: machine, toolkit, cases (name, device,
%   rate_hz, seconds, frames, frame_rate, cpu_share, dropped_chunks,
%   target_fps, met), and measured (true when every case ran).
%
%   Example:
%     fig = scope_bench('build/octave/lib');
%
%   See also VX_SCOPE, READ_BENCH.
  seconds = 20;
  extra = {};
  for k = 1:2:numel(varargin)
    if k + 1 <= numel(varargin) && strcmpi(varargin{k}, 'Seconds')
      seconds = varargin{k + 1};
    elseif k + 1 <= numel(varargin) && strcmpi(varargin{k}, 'Options') && iscell(varargin{k + 1})
      extra = varargin{k + 1};
    else
      error('vexora:bench:invalidArgument', ['scope_bench: the options are ''Seconds'' (a number) and ' ...
            '''Options'' (a cell array of vx_scope''s options), each with a value.']);
    end
  end
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);   % ahead of the toolbox: its vx_core_mex.m is only help
  % name, device, rate, target frames per second
  plan = {
    'TERN 250 Hz', 'TERN-3F1A', 250,   10
    'LYX 16 kHz',  'LYX-91E4',  16000, 5
  };
  cases = struct('name', {}, 'device', {}, 'rate_hz', {}, 'seconds', {}, 'frames', {}, 'frame_rate', {}, ...
                 'cpu_share', {}, 'dropped_chunks', {}, 'target_fps', {}, 'met', {});
  for k = 1:size(plan, 1)
    vx_close();
    vx_sim('reset');
    vx_connect(plan{k, 2});
    vx_set_sample_rate(plan{k, 3});
    cpu = cputime();
    s = vx_scope('Duration', seconds, 'Spectrum', true, 'Visible', false, extra{:});
    used = cputime() - cpu;
    close(s.figure);
    cases(k) = struct('name', plan{k, 1}, 'device', plan{k, 2}, 'rate_hz', plan{k, 3}, 'seconds', s.seconds, ...
                      'frames', s.frames, 'frame_rate', s.frame_rate, 'cpu_share', used / s.seconds, ...
                      'dropped_chunks', s.dropped_chunks, 'target_fps', plan{k, 4}, ...
                      'met', s.frame_rate >= plan{k, 4} && s.dropped_chunks == 0);
  end
  vx_close();
  fig = struct('machine', machine_info(), 'toolkit', graphics_toolkit(), 'cases', cases, ...
               'measured', numel(cases) == size(plan, 1));
  fprintf('vx_scope, %s toolkit, %s (%s)\n', fig.toolkit, fig.machine.cpu, fig.machine.when);
  fprintf('%-12s %6s %9s %11s %11s %8s %6s\n', 'case', 'frames', 'seconds', 'frames/s', 'CPU share', 'dropped', 'met');
  for k = 1:numel(cases)
    c = cases(k);
    fprintf('%-12s %6d %9.1f %11.1f %10.0f%% %8d %6d\n', c.name, c.frames, c.seconds, c.frame_rate, ...
            100 * c.cpu_share, c.dropped_chunks, c.met);
  end
end

function info = machine_info()
  info = struct('host', version(), 'cpu', '', 'when', datestr(now(), 'yyyy-mm-dd HH:MM'));
  try
    text = fileread('/proc/cpuinfo');
    model = regexp(text, 'model name\s*:\s*([^\n]*)', 'tokens', 'once');
    if ~isempty(model)
      info.cpu = strtrim(model{1});
    end
  catch
  end
end

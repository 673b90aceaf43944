function fig = scope_bench(mex_dir, varargin)
% SCOPE_BENCH  The live view's frame rate and CPU share, on the simulated headset.
%   FIG = SCOPE_BENCH(MEX_DIR) adds the toolbox and MEX_DIR (where
%   vx_core_mex and vx_sim are built) to the path and runs VX_SCOPE (its
%   loop form, with the spectrum panel, into an invisible figure) for 20 s
%   on each case, measuring the frames drawn per second of wall time and
%   the process's CPU time per second of wall time (the share of one core:
%   the view, the gateway's reads, the simulated headset's stream thread
%   and the toolkit's drawing together, all in this process):
%
%     case           device  rate      targets
%     TERN 250 Hz    TERN    250 Hz    at least 10 frames/s, at most 35 % of a core
%     LYX 16 kHz     LYX     16000 Hz  at least 10 frames/s, at most 35 % of a core,
%                                      nothing dropped
%
%   A round runs every case in turn; the table gives the median over the
%   rounds with their spread (lowest to highest round), and each figure as
%   a ratio to its limit, taken round by round (frames/s over 10, CPU share
%   over 0.35: a frame ratio of 1 or more and a CPU ratio of 1 or less meet
%   them).
%
%   Run it headless on a virtual display to measure Octave's own toolkit:
%     xvfb-run -a octave --no-gui --eval "addpath('bench/octave'); scope_bench('build/octave/lib');"
%   It prints a table of the figures against the targets.
%
%   FIG = SCOPE_BENCH(MEX_DIR, NAME, VALUE, ...) with
%     'Seconds'  each run's length (20; a smoke run: 2)
%     'Rounds'   how many rounds (3)
%     'Options'  a cell array of VX_SCOPE's options given as well, as
%                {'HighPass', 1, 'Notch', 50, 'Motion', true} to measure the
%                display filter and the motion panel ({})
%     'Toolbox'  the toolbox folder whose VX_SCOPE is measured (this
%                tree's; another tree's shows the figures before a change)
%   FIG is a struct: machine, toolkit, toolbox, rounds, cases (name,
%   device, rate_hz, seconds, frames, frame_rate, cpu_share (medians over
%   the rounds), frame_range, cpu_range ([lowest, highest] round),
%   frame_ratio, cpu_ratio (medians of the rounds' ratios to the limits),
%   rounds_frame_rate, rounds_cpu_share, dropped_chunks (all rounds),
%   target_fps, cpu_limit, met), and measured (true when every case ran).
%
%   Example:
%     fig = scope_bench('build/octave/lib');
%
%   See also VX_SCOPE, READ_BENCH.
  here = fileparts(mfilename('fullpath'));
  opts = struct('seconds', 20, 'rounds', 3, 'options', {{}}, 'toolbox', fullfile(here, '..', '..', 'toolbox'));
  for k = 1:2:numel(varargin)
    name = lower(varargin{k});
    if ~ischar(name) || ~isfield(opts, name) || k == numel(varargin) || ...
       (strcmp(name, 'options') && ~iscell(varargin{k + 1}))
      error('vexora:bench:invalidArgument', ['scope_bench: the options are ''Seconds'' and ''Rounds'' ' ...
            '(numbers), ''Options'' (a cell array of vx_scope''s options) and ''Toolbox'' (a folder), ' ...
            'each with a value.']);
    end
    opts.(name) = varargin{k + 1};
  end
  addpath(opts.toolbox);
  addpath(mex_dir);   % ahead of the toolbox: its vx_core_mex.m is only help
  % name, device, rate, target frames per second, CPU limit (share of a core)
  plan = {
    'TERN 250 Hz', 'TERN-3F1A', 250,   10, 0.35
    'LYX 16 kHz',  'LYX-91E4',  16000, 10, 0.35
  };
  cases = size(plan, 1);
  rates = nan(cases, opts.rounds);
  shares = nan(cases, opts.rounds);
  seconds = zeros(cases, 1);
  frames = zeros(cases, 1);
  dropped = zeros(cases, 1);
  for r = 1:opts.rounds
    for k = 1:cases
      vx_close();
      vx_sim('reset');
      vx_connect(plan{k, 2});
      vx_set_sample_rate(plan{k, 3});
      cpu = cputime();
      s = vx_scope('Duration', opts.seconds, 'Spectrum', true, 'Visible', false, opts.options{:});
      used = cputime() - cpu;
      close(s.figure);
      rates(k, r) = s.frame_rate;
      shares(k, r) = used / s.seconds;
      seconds(k) = seconds(k) + s.seconds;
      frames(k) = frames(k) + s.frames;
      dropped(k) = dropped(k) + s.dropped_chunks;
    end
  end
  vx_close();
  found = struct('name', {}, 'device', {}, 'rate_hz', {}, 'seconds', {}, 'frames', {}, 'frame_rate', {}, ...
                 'cpu_share', {}, 'frame_range', {}, 'cpu_range', {}, 'frame_ratio', {}, 'cpu_ratio', {}, ...
                 'rounds_frame_rate', {}, 'rounds_cpu_share', {}, 'dropped_chunks', {}, 'target_fps', {}, ...
                 'cpu_limit', {}, 'met', {});
  for k = 1:cases
    [name, device, rate, target, limit] = plan{k, :};
    frame_ratio = median(rates(k, :) / target);
    cpu_ratio = median(shares(k, :) / limit);
    found(k) = struct('name', name, 'device', device, 'rate_hz', rate, 'seconds', seconds(k), ...
                      'frames', frames(k), 'frame_rate', median(rates(k, :)), 'cpu_share', median(shares(k, :)), ...
                      'frame_range', [min(rates(k, :)), max(rates(k, :))], ...
                      'cpu_range', [min(shares(k, :)), max(shares(k, :))], 'frame_ratio', frame_ratio, ...
                      'cpu_ratio', cpu_ratio, 'rounds_frame_rate', rates(k, :), 'rounds_cpu_share', shares(k, :), ...
                      'dropped_chunks', dropped(k), 'target_fps', target, 'cpu_limit', limit, ...
                      'met', frame_ratio >= 1 && cpu_ratio <= 1 && dropped(k) == 0);
  end
  fig = struct('machine', machine_info(), 'toolkit', graphics_toolkit(), 'toolbox', which('vx_scope'), ...
               'rounds', opts.rounds, 'cases', found, 'measured', all(isfinite([rates(:); shares(:)])));
  fprintf('vx_scope, %s toolkit, %s (%s), %s\n', fig.toolkit, fig.machine.cpu, fig.machine.when, fig.toolbox);
  fprintf('medians of %d rounds of %g s (spread: lowest to highest round)\n', fig.rounds, opts.seconds);
  fprintf('%-12s %9s %14s %8s %10s %14s %8s %8s %4s\n', 'case', 'frames/s', 'spread', 'x 10/s', 'CPU share', ...
          'spread', 'x 35 %', 'dropped', 'met');
  for k = 1:numel(found)
    c = found(k);
    fprintf('%-12s %9.1f %6.1f to %5.1f %8.2f %9.0f%% %5.0f to %4.0f%% %8.2f %8d %4d\n', c.name, c.frame_rate, ...
            c.frame_range(1), c.frame_range(2), c.frame_ratio, 100 * c.cpu_share, 100 * c.cpu_range(1), ...
            100 * c.cpu_range(2), c.cpu_ratio, c.dropped_chunks, c.met);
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

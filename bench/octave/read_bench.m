function fig = read_bench(mex_dir, varargin)
% READ_BENCH  vx_read against read_chunk of the same packets, on the simulated headset.
%   FIG = READ_BENCH(MEX_DIR) adds the toolbox and MEX_DIR (where
%   vx_core_mex and vx_sim are built) to the path, connects to the simulated
%   LYX headset (39 rows, 50-sample packets) through the toolbox, streams at
%   16000 Hz and measures, for each case, the cost of
%
%     vx_read(0)                            the toolbox's read: the
%                                           packets with their times,
%                                           positions and channel map
%     vx_core_mex('read_chunk', timeout 0)  the gateway's read of the same
%                                           packets
%
%   in the same loop, in turn (the order swapped every other repeat), so
%   that load on the machine weighs on both alike. Each case starts the
%   stream with 'BufferChunks' K and waits more than K packet periods before
%   every timed read, so the queue holds exactly the K newest packets when
%   a read starts: both sides read K packets each time; a read that found
%   another count is not counted. A round measures every case in turn; each
%   figure is the median of a round's repeats, and the table gives the
%   median over the rounds with their spread (lowest to highest round).
%   The ratio is vx_read's time over read_chunk's, taken round by round:
%   read_chunk is its limit, measured beside it.
%
%     case           K     target (vx_read / read_chunk)
%     one packet     1     2x
%     0.5 s          160   1.1x
%
%   It prints a table of the medians and ratios against the targets.
%
%   FIG = READ_BENCH(MEX_DIR, NAME, VALUE, ...) with
%     'Smoke'    true: two short rounds, for checking that the script still
%                runs (false)
%     'Quiet'    true: print nothing (false)
%     'Toolbox'  the toolbox folder whose vx_read is measured (this tree's;
%                another tree's shows the figures before a change)
%     'Cases'    the names of the cases to measure (both)
%     'Rounds'   how many rounds (5; a smoke run 2)
%
%   FIG is a struct: machine, device, rate_hz, toolbox, rounds, cases (one
%   element per case: name, chunks, repeats, vx_read_us, read_chunk_us,
%   ratio (medians over the rounds), ratio_range ([lowest, highest] round),
%   rounds_vx_read_us, rounds_read_chunk_us, rounds_ratio (each round's),
%   target, met, counted), and measured (true when every figure was
%   measured).
%
%   The script closes the gateway before it starts and when it ends.
%
%   Example:
%     fig = read_bench('build/octave/lib');
%
%   See also VX_READ, READ_FLOOR_BENCH.
  here = fileparts(mfilename('fullpath'));
  opts = struct('smoke', false, 'quiet', false, 'toolbox', fullfile(here, '..', '..', 'toolbox'), ...
                'cases', {{'one packet', '0.5 s'}}, 'rounds', []);
  for k = 1:2:numel(varargin)
    name = lower(varargin{k});
    if ~isfield(opts, name) || k == numel(varargin)
      error('vexora:bench:invalidArgument', ['read_bench: options are ''Smoke'', ''Quiet'', ''Toolbox'', ' ...
            '''Cases'' and ''Rounds'', with values.']);
    end
    opts.(name) = varargin{k + 1};
  end
  addpath(opts.toolbox);
  addpath(mex_dir);   % ahead of the toolbox: its vx_core_mex.m is only help
  if exist('vx_core_mex', 'file') ~= 3 || exist('vx_sim', 'file') ~= 3
    error('vexora:bench:notBuilt', 'vx_core_mex and vx_sim must be built in %s.', mex_dir);
  end

  device = 'LYX-91E4';
  rate = 16000;
  % name, packets per read, target ratio, repeats (and in a smoke run)
  plan = {
    'one packet', 1,   2,   300, 5
    '0.5 s',      160, 1.1, 40,  3
  };
  rounds = opts.rounds;
  if isempty(rounds)
    rounds = 5;
    if opts.smoke
      rounds = 2;
    end
  end

  vx_close();
  vx_sim('reset');
  cleanup = onCleanup(@() vx_close());
  vx_connect(device);
  fig = struct('machine', machine_info(), 'device', device, 'rate_hz', rate, 'toolbox', which('vx_read'), ...
               'rounds', rounds);
  chosen = find(ismember(plan(:, 1)', opts.cases));
  per_round = nan(numel(chosen), rounds, 2);   % median vx_read, read_chunk (s)
  counted = zeros(numel(chosen), 2);
  for r = 1:rounds
    for i = 1:numel(chosen)
      [~, chunks, ~, repeats, smoke_repeats] = plan{chosen(i), :};
      if opts.smoke
        repeats = smoke_repeats;
      end
      [toolbox_s, gateway_s] = measure(rate, chunks, repeats);
      per_round(i, r, :) = [median_of(toolbox_s), median_of(gateway_s)];
      counted(i, :) = counted(i, :) + [sum(isfinite(toolbox_s)), sum(isfinite(gateway_s))];
    end
  end
  cases = struct('name', {}, 'chunks', {}, 'repeats', {}, 'vx_read_us', {}, 'read_chunk_us', {}, ...
                 'ratio', {}, 'ratio_range', {}, 'rounds_vx_read_us', {}, 'rounds_read_chunk_us', {}, ...
                 'rounds_ratio', {}, 'target', {}, 'met', {}, 'counted', {});
  for i = 1:numel(chosen)
    [name, chunks, target, repeats, smoke_repeats] = plan{chosen(i), :};
    if opts.smoke
      repeats = smoke_repeats;
    end
    toolbox_us = per_round(i, :, 1) * 1e6;
    gateway_us = per_round(i, :, 2) * 1e6;
    ratios = toolbox_us ./ gateway_us;
    c = struct('name', name, 'chunks', chunks, 'repeats', repeats, 'vx_read_us', median_of(toolbox_us), ...
               'read_chunk_us', median_of(gateway_us), 'ratio', median_of(ratios), ...
               'ratio_range', [min(ratios), max(ratios)], 'rounds_vx_read_us', toolbox_us, ...
               'rounds_read_chunk_us', gateway_us, 'rounds_ratio', ratios, 'target', target, ...
               'met', median_of(ratios) <= target, 'counted', counted(i, :));
    cases(end + 1) = c; %#ok<AGROW>
  end
  fig.cases = cases;
  fig.measured = ~isempty(cases) && all(isfinite([cases.vx_read_us, cases.read_chunk_us, cases.ratio]));
  if ~opts.quiet
    print_table(fig);
  end
end

function [toolbox_s, gateway_s] = measure(rate, chunks, repeats)
  started = vx_start('SampleRate', rate, 'BufferChunks', chunks);
  period = 50 / started.rate;   % the LYX's 50-sample packets
  fill_s = (chunks + 1.5) * period;   % every slot of the bound refilled, with a margin
  read = struct('timeout_ms', 0);
  toolbox_s = nan(1, repeats);
  gateway_s = nan(1, repeats);
  vx_read(0);
  for i = 1:repeats
    if mod(i, 2) == 1
      sides = [1 2];
    else
      sides = [2 1];
    end
    for side = sides
      pause(fill_s);
      r = [];   % so no timed call pays for freeing the last result
      if side == 1
        t = tic;
        r = vx_read(0);
        d = toc(t);
        if numel(r.chunk_sizes) == chunks
          toolbox_s(i) = d;
        end
      else
        t = tic;
        r = vx_core_mex('read_chunk', read);
        d = toc(t);
        if r.meta.chunk_count == chunks
          gateway_s(i) = d;
        end
      end
    end
  end
  stopped = vx_stop(); %#ok<NASGU> (asked for: what arrived since is dropped without a warning)
end

function m = median_of(values)
  values = values(isfinite(values));
  if isempty(values)
    m = NaN;
  else
    m = median(values);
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

function print_table(fig)
  fprintf('vx_read against read_chunk, %s at %d Hz, %s, %s (%s)\n', fig.device, fig.rate_hz, fig.machine.cpu, ...
          fig.machine.when, fig.toolbox);
  fprintf('medians of %d rounds (spread: lowest to highest round)\n', fig.rounds);
  fprintf('%-12s %8s %14s %16s %8s %16s %8s %5s %12s\n', 'read', 'packets', 'vx_read (us)', 'read_chunk (us)', ...
          'ratio', 'ratio spread', 'target', 'met', 'counted');
  for c = fig.cases
    fprintf('%-12s %8d %14.1f %16.1f %7.2fx %7.2f to %5.2f %7.2fx %5d %5d, %5d\n', c.name, c.chunks, c.vx_read_us, ...
            c.read_chunk_us, c.ratio, c.ratio_range(1), c.ratio_range(2), c.target, c.met, c.counted(1), ...
            c.counted(2));
  end
end

function fig = read_floor_bench(mex_dir, varargin)
% READ_FLOOR_BENCH  read_chunk against the host's own floor, on the simulated headset.
%   FIG = READ_FLOOR_BENCH(MEX_DIR) adds MEX_DIR (where vx_core_mex and
%   vx_read_floor are built) to the path, connects to the simulated LYX
%   headset (39 channels, 16000 Hz, 50-sample chunks), streams, and measures,
%   each beside the reference MEX file vx_read_floor in the same loop:
%
%     latency  from a chunk's received_at to the return of a read_chunk that
%              waited for it (the queue empty when the read starts), 50th and
%              99th percentile; the floor is vx_read_floor('take') waiting on
%              a thread of its own that stamps and queues chunks at the
%              stream's rate.
%     cost     of a read_chunk of 1, 10, 100 and 1000 chunks, beside
%              vx_read_floor building the same result with one memcpy, and
%              beside a plain copy of a matrix of the same size in the host.
%              The stream is started with max_buffer_chunks K and left to run
%              for more than K chunk periods, so the queue holds exactly the
%              K newest chunks when the read starts.
%     CPU      seconds per second of streaming while a loop reads with a
%              timeout, for the host's thread (the one MEX files run on),
%              the other threads (the device SDK's stream thread, the
%              reference's ticker) and the whole process (cputime).
%
%   Gateway and reference alternate within each loop (and swap order each
%   time), so load on the machine weighs on both alike; each figure is the
%   median over the repeats. Every timed call follows a pause of the same
%   length: what the host does between calls (the state its memory
%   allocator is left in) moves the cost of the next call by a factor of two
%   or more, so no call may run straight after another's. Costs are net of the clock's own cost (two
%   back-to-back reads, measured first). It prints a table with the ratios
%   read_chunk / reference and read_chunk / plain copy, against the target:
%   every read_chunk figure within 1.2 times the reference's.
%
%   FIG = READ_FLOOR_BENCH(MEX_DIR, NAME, VALUE, ...) with
%     'Smoke'   true: every measurement shortened to a few seconds in all,
%               for checking that the script still runs (false)
%     'Device'  the simulated device to connect to ('LYX-91E4')
%     'Quiet'   true: print nothing (false)
%     'Parts'   which measurements, a cell of 'latency', 'cost' and 'cpu'
%               (all three)
%     'ChunkCounts'  the chunk counts whose read cost is measured
%               ([1 10 100 1000])
%
%   FIG is a struct: machine, clock_us, latency, cost (one element per chunk
%   count, with zero_fill_us and payload_us: what a zero-filled data matrix
%   and reading a payload struct add to the reference), cpu (CPU seconds per
%   second of each thread group and the process), target and shapes_match
%   (whether every reference result had read_chunk's fields, classes and
%   sizes in read_chunk's order). A part not measured is [].
%
%   The script closes the gateway before it starts and when it ends.
%
%   Example:
%     fig = read_floor_bench('build/octave/lib');
%
%   See also VX_READ_FLOOR, VX_CORE_MEX.
  opts = parse_options(varargin);
  addpath(mex_dir);
  if exist('vx_read_floor', 'file') ~= 3 || exist('vx_core_mex', 'file') ~= 3
    error('vexora:bench:notBuilt', 'vx_core_mex and vx_read_floor must be built in %s.', mex_dir);
  end

  rate = 16000;
  % Fewer repeats of the larger reads: each needs K chunk periods to refill.
  if opts.smoke
    plan = struct('latency_reads', 20, 'repeats', max(1, round(6 ./ sqrt(opts.chunk_counts))), ...
                  'cpu_windows', 1, 'cpu_window_s', 0.3);
  else
    plan = struct('latency_reads', 500, 'repeats', max(10, round(200 ./ sqrt(opts.chunk_counts))), ...
                  'cpu_windows', 4, 'cpu_window_s', 2);
  end
  plan.chunk_counts = opts.chunk_counts;

  vx_core_mex('close');
  if exist('vx_sim', 'file') == 3
    vx_sim('reset');   % the default simulated world, whatever ran before
    % The exact schedule: the figures are read costs of K chunks queued one
    % period apart and the latency from a chunk's arrival, which bunched
    % and stalled radio deliveries would blur.
    vx_sim('set', 'realistic_timing', 0);
  end
  cleanup = onCleanup(@() finish());
  vx_core_mex('connect', struct('device_name', opts.device));
  vx_core_mex('set_sample_rate', struct('rate_hz', rate));
  vx_core_mex('start_stream');
  first = vx_core_mex('read_chunk', struct('timeout_ms', 2000));
  if ~first.meta.available
    error('vexora:bench:noData', 'The stream delivered nothing within 2 s.');
  end
  channels = first.meta.channel_count;
  per_chunk = first.meta.chunk_sizes(1);
  period = per_chunk / rate;

  fig = struct();
  fig.machine = machine_info();
  fig.device = opts.device;
  fig.channels = channels;
  fig.samples_per_chunk = per_chunk;
  fig.rate_hz = rate;
  fig.target = 1.2;
  fig.clock_us = clock_cost() * 1e6;
  fig.shapes_match = true;
  fig.latency = [];
  fig.cost = [];
  fig.cpu = [];

  % ---- latency: a waiting read against the floor's waiting take ----
  vx_read_floor('start_ticks', channels, per_chunk, rate);
  if any(strcmp(opts.parts, 'latency'))
    [fig.latency, same] = measure_latency(plan.latency_reads);
    fig.shapes_match = fig.shapes_match && same;
  end

  % ---- cost of a read of K chunks ----
  if any(strcmp(opts.parts, 'cost'))
    cost = struct('chunks', {}, 'samples', {}, 'megabytes', {}, 'gateway_us', {}, 'floor_us', {}, ...
                  'copy_us', {}, 'vs_floor', {}, 'vs_copy', {}, 'zero_fill_us', {}, 'payload_us', {}, ...
                  'repeats', {}, 'missed', {}, 'same_shape', {});
    clock_s = fig.clock_us / 1e6;
    for i = 1:numel(plan.chunk_counts)
      c = measure_cost(plan.chunk_counts(i), plan.repeats(i), channels, per_chunk, period, clock_s);
      cost(end + 1) = c; %#ok<AGROW>
      fig.shapes_match = fig.shapes_match && c.same_shape;
    end
    fig.cost = cost;
  end

  % ---- CPU while a loop reads with a timeout ----
  if any(strcmp(opts.parts, 'cpu'))
    vx_core_mex('stop_stream');
    vx_core_mex('start_stream');   % the default bound again
    fig.cpu = measure_cpu(plan.cpu_windows, plan.cpu_window_s);
  end
  vx_read_floor('stop_ticks');

  if ~opts.quiet
    print_table(fig);
  end
end

% ---------------------------------------------------------------------------

function opts = parse_options(args)
  opts = struct('smoke', false, 'device', 'LYX-91E4', 'quiet', false, ...
                'parts', {{'latency', 'cost', 'cpu'}}, 'chunk_counts', [1 10 100 1000]);
  if mod(numel(args), 2) ~= 0
    error('vexora:bench:invalidArgument', 'Options come in NAME, VALUE pairs.');
  end
  for i = 1:2:numel(args)
    name = args{i};
    value = args{i + 1};
    if ~ischar(name)
      error('vexora:bench:invalidArgument', 'Option names must be character vectors.');
    end
    switch lower(name)
      case 'smoke'
        opts.smoke = logical(value);
      case 'device'
        opts.device = value;
      case 'quiet'
        opts.quiet = logical(value);
      case 'parts'
        if ischar(value)
          value = {value};
        end
        if ~iscellstr(value) || ~all(ismember(value, {'latency', 'cost', 'cpu'}))
          error('vexora:bench:invalidArgument', 'Parts are ''latency'', ''cost'' and ''cpu''.');
        end
        opts.parts = value;
      case 'chunkcounts'
        if ~isnumeric(value) || isempty(value) || any(value < 1 | value ~= round(value))
          error('vexora:bench:invalidArgument', 'ChunkCounts must be whole numbers from 1.');
        end
        opts.chunk_counts = double(value(:)');
      otherwise
        error('vexora:bench:invalidArgument', 'Unknown option ''%s''.', name);
    end
  end
end

function finish()
  try
    vx_read_floor('stop_ticks');
  catch
  end
  try
    vx_core_mex('close');
  catch
  end
end

% The median cost of the clock itself: two reads back to back.
function s = clock_cost()
  n = 2000;
  d = zeros(1, n);
  for i = 1:n
    t0 = vx_read_floor('steady_clock');
    t1 = vx_read_floor('steady_clock');
    d(i) = t1 - t0;
  end
  s = median(d);
end

function [lat, same] = measure_latency(reads)
  drain = struct('timeout_ms', 0);
  wait = struct('timeout_ms', 1000);
  gateway = nan(1, reads);
  floor_ = nan(1, reads);
  same = false;
  checked = false;
  for i = 1:reads
    for side = order_of(i)
      if side == 1
        vx_core_mex('read_chunk', drain);
        started = vx_read_floor('wall_clock');
        r = vx_core_mex('read_chunk', wait);
        returned = vx_read_floor('wall_clock');
        gateway(i) = waited_latency(r, started, returned);
        g = r;
      else
        vx_read_floor('take', 0);
        started = vx_read_floor('wall_clock');
        r = vx_read_floor('take', 1000);
        returned = vx_read_floor('wall_clock');
        floor_(i) = waited_latency(r, started, returned);
        f = r;
      end
    end
    if ~checked && ~isnan(gateway(i)) && ~isnan(floor_(i))
      same = same_shape(g, f);
      checked = true;
    end
  end
  lat = struct('reads', reads, ...
               'gateway_p50_us', percentile(gateway, 50) * 1e6, ...
               'gateway_p99_us', percentile(gateway, 99) * 1e6, ...
               'floor_p50_us', percentile(floor_, 50) * 1e6, ...
               'floor_p99_us', percentile(floor_, 99) * 1e6, ...
               'gateway_missed', sum(isnan(gateway)), 'floor_missed', sum(isnan(floor_)));
  lat.vs_floor_p50 = lat.gateway_p50_us / lat.floor_p50_us;
  lat.vs_floor_p99 = lat.gateway_p99_us / lat.floor_p99_us;
end

% NaN unless the read waited for exactly one chunk stamped after it began.
function d = waited_latency(r, started, returned)
  d = NaN;
  if r.meta.available && r.meta.chunk_count == 1 && r.meta.received_at >= started
    d = returned - r.meta.received_at;
  end
end

% 1 = gateway first, 2 = reference first; swapped every other repeat.
function o = order_of(i)
  if mod(i, 2) == 1
    o = [1 2];
  else
    o = [2 1];
  end
end

function c = measure_cost(chunks, repeats, channels, per_chunk, period, clock_s)
  vx_core_mex('stop_stream');
  vx_core_mex('start_stream', struct('max_buffer_chunks', chunks));
  vx_read_floor('prepare', channels, chunks, per_chunk);
  x = rand(channels, chunks * per_chunk);
  read = struct('timeout_ms', 0);
  fill_s = (chunks + 1.5) * period;   % every slot of the bound refilled, with a margin
  % Sides: 1 read_chunk, 2 the reference, 3 a plain copy, 4 the reference
  % with a zero-filled data matrix, 5 the reference reading a payload struct.
  % Every timed call follows the same pause: what the host does meanwhile
  % (its allocator's state above all) decides much of what the next call
  % costs, so no side may run straight after another's call. The pauses of
  % one round add up to the time the queue needs to fill again.
  sides = 5;
  settle_s = fill_s / sides;

  d = nan(sides, repeats);
  vx_core_mex('read_chunk', read);
  last_read = vx_read_floor('steady_clock');
  g = [];
  f = [];
  for i = 1:repeats
    for side = circshift(1:sides, [0 i])
      if side == 1
        pause(max(settle_s, last_read + fill_s - vx_read_floor('steady_clock')));
      else
        pause(settle_s);
      end
      r = [];   % so no timed call pays for freeing the last result
      y = [];
      switch side
        case 1
          t0 = vx_read_floor('steady_clock');
          r = vx_core_mex('read_chunk', read);
          t1 = vx_read_floor('steady_clock');
          last_read = t1;
          if r.meta.chunk_count == chunks   % a full queue, as planned
            d(side, i) = t1 - t0;
            g = r;
          end
        case 2
          t0 = vx_read_floor('steady_clock');
          r = vx_read_floor(channels, chunks, per_chunk);
          t1 = vx_read_floor('steady_clock');
          d(side, i) = t1 - t0;
          f = r;
        case 3
          % Assigning only shares the data (copy on write); the write into
          % the shared matrix makes the host copy all of it.
          t0 = vx_read_floor('steady_clock');
          y = x;
          y(1) = 0;
          t1 = vx_read_floor('steady_clock');
          d(side, i) = t1 - t0;
        case 4
          t0 = vx_read_floor('steady_clock');
          r = vx_read_floor(channels, chunks, per_chunk, 'zeroed');
          t1 = vx_read_floor('steady_clock');
          d(side, i) = t1 - t0;
        case 5
          t0 = vx_read_floor('steady_clock');
          r = vx_read_floor(channels, chunks, per_chunk, read);
          t1 = vx_read_floor('steady_clock');
          d(side, i) = t1 - t0;
      end
    end
  end
  us = zeros(1, sides);
  for side = 1:sides
    us(side) = (median_of(d(side, :)) - clock_s) * 1e6;
  end
  c = struct('chunks', chunks, 'samples', chunks * per_chunk, ...
             'megabytes', channels * chunks * per_chunk * 8 / 1e6, ...
             'gateway_us', us(1), 'floor_us', us(2), 'copy_us', us(3), ...
             'vs_floor', us(1) / us(2), 'vs_copy', us(1) / us(3), ...
             'zero_fill_us', us(4) - us(2), 'payload_us', us(5) - us(2), ...
             'repeats', repeats, 'missed', sum(isnan(d(1, :))), 'same_shape', same_shape(g, f));
end

function m = median_of(x)
  x = x(~isnan(x));
  if isempty(x)
    m = NaN;
  else
    m = median(x);
  end
end

% The two results alike in fields, field order, classes and sizes.
function same = same_shape(a, b)
  same = isstruct(a) && isstruct(b) && isequal(fieldnames(a), fieldnames(b)) ...
         && isfield(a, 'meta') && isequal(fieldnames(a.meta), fieldnames(b.meta)) ...
         && strcmp(class(a.data), class(b.data)) && isequal(size(a.data), size(b.data));
  if ~same
    return;
  end
  names = fieldnames(a.meta);
  for k = 1:numel(names)
    u = a.meta.(names{k});
    v = b.meta.(names{k});
    if ~strcmp(class(u), class(v)) || ~isequal(size(u), size(v))
      same = false;
      return;
    end
  end
end

function cpu = measure_cpu(windows, window_s)
  host_tid = vx_read_floor('thread_id');
  wait = struct('timeout_ms', 100);
  sides = {'gateway', 'floor'};
  for s = 1:2
    acc.(sides{s}) = struct('seconds', 0, 'host', 0, 'ticker', 0, 'others', 0, 'process', 0, 'chunks', 0);
  end
  for w = 1:windows
    for side = order_of(w)
      name = sides{side};
      if side == 1
        vx_core_mex('read_chunk', struct('timeout_ms', 0));
      else
        vx_read_floor('take', 0);
      end
      before = thread_times();
      p0 = cputime();
      t0 = vx_read_floor('steady_clock');
      chunks = 0;
      while vx_read_floor('steady_clock') - t0 < window_s
        if side == 1
          r = vx_core_mex('read_chunk', wait);
        else
          r = vx_read_floor('take', 100);
        end
        chunks = chunks + r.meta.chunk_count;
      end
      t1 = vx_read_floor('steady_clock');
      p1 = cputime();
      after = thread_times();
      [host, ticker, others] = split_threads(before, after, host_tid);
      a = acc.(name);
      a.seconds = a.seconds + (t1 - t0);
      a.host = a.host + host;
      a.ticker = a.ticker + ticker;
      a.others = a.others + others;
      a.process = a.process + (p1 - p0);
      a.chunks = a.chunks + chunks;
      acc.(name) = a;
    end
  end
  for s = 1:2
    a = acc.(sides{s});
    cpu.(sides{s}) = struct('host_thread', a.host / a.seconds, 'ticker_thread', a.ticker / a.seconds, ...
                            'other_threads', a.others / a.seconds, 'process', a.process / a.seconds, ...
                            'chunks_per_s', a.chunks / a.seconds, 'seconds', a.seconds);
  end
  cpu.per_thread = thread_times_available();
  cpu.vs_floor_host = cpu.gateway.host_thread / cpu.floor.host_thread;
  cpu.vs_floor_process = cpu.gateway.process / cpu.floor.process;
end

function ok = thread_times_available()
  ok = exist('/proc/self/task', 'dir') == 7;
end

% CPU seconds so far of every thread of this process: ids, names, seconds.
% Empty where /proc is not there (not Linux).
function t = thread_times()
  t = struct('id', {}, 'name', {}, 'seconds', {});
  if ~thread_times_available()
    return;
  end
  entries = dir('/proc/self/task');
  for k = 1:numel(entries)
    id = str2double(entries(k).name);
    if isnan(id)
      continue;
    end
    folder = ['/proc/self/task/' entries(k).name];
    try
      seconds = schedstat_seconds(folder);
      name = strtrim(fileread([folder '/comm']));
    catch
      continue;   % the thread ended meanwhile
    end
    t(end + 1) = struct('id', id, 'name', name, 'seconds', seconds); %#ok<AGROW>
  end
end

% schedstat counts nanoseconds on a CPU; stat's clock ticks (1/100 s) are
% the fallback where the kernel keeps no schedstat.
function s = schedstat_seconds(folder)
  if exist([folder '/schedstat'], 'file')
    s = sscanf(fileread([folder '/schedstat']), '%f', 1) / 1e9;
  else
    text = fileread([folder '/stat']);
    % After the name in parentheses: state, then fields 4 on; utime and stime are 14 and 15.
    parts = regexp(strtrim(text(find(text == ')', 1, 'last') + 1:end)), '\s+', 'split');
    s = (str2double(parts{12}) + str2double(parts{13})) / 100;
  end
end

% CPU seconds between two snapshots: the host's thread, the reference's
% ticker, and every other thread (threads that ended meanwhile are lost).
function [host, ticker, others] = split_threads(before, after, host_tid)
  host = 0;
  ticker = 0;
  others = 0;
  for k = 1:numel(after)
    j = find([before.id] == after(k).id, 1);
    used = after(k).seconds;
    if ~isempty(j)
      used = used - before(j).seconds;
    end
    if after(k).id == host_tid
      host = host + used;
    elseif strcmp(after(k).name, 'vx_floor_tick')
      ticker = ticker + used;
    else
      others = others + used;
    end
  end
end

% Linear interpolation between order statistics; NaNs left out.
function v = percentile(x, p)
  x = sort(x(~isnan(x)));
  if isempty(x)
    v = NaN;
    return;
  end
  at = 1 + (numel(x) - 1) * p / 100;
  lo = floor(at);
  hi = min(lo + 1, numel(x));
  v = x(lo) + (at - lo) * (x(hi) - x(lo));
end

function m = machine_info()
  m = struct('cpus', NaN, 'cpu_model', '');
  if exist('/proc/cpuinfo', 'file')
    text = fileread('/proc/cpuinfo');
    m.cpus = numel(regexp(text, '^processor\s*:', 'lineanchors'));
    model = regexp(text, '^model name\s*:\s*([^\n]*)', 'tokens', 'once', 'lineanchors');
    if ~isempty(model)
      m.cpu_model = strtrim(model{1});
    end
  end
end

function print_table(fig)
  t = fig.target;
  fprintf('\nread_chunk against the host''s floor: %s, %d channels, %d Hz, %d samples a chunk\n', ...
          fig.device, fig.channels, fig.rate_hz, fig.samples_per_chunk);
  fprintf('machine: %d CPUs, %s; clock pair %.2f us (taken off every cost)\n', ...
          fig.machine.cpus, fig.machine.cpu_model, fig.clock_us);
  fprintf('target: every read_chunk figure within %.1fx of the reference MEX (vx_read_floor)\n\n', t);

  if ~isempty(fig.latency)
    print_latency(fig.latency, t);
  end
  if ~isempty(fig.cost)
    print_cost(fig.cost, t);
  end
  if ~isempty(fig.cpu)
    print_cpu(fig.cpu, t);
  end
  if ~fig.shapes_match
    fprintf('\nWARNING: a reference result did not have read_chunk''s shape\n');
  end
end

function print_latency(l, t)
  fprintf('latency, received_at to return of a waiting read (%d reads each)\n', l.reads);
  fprintf('  %-6s %12s %12s %9s %s\n', '', 'read_chunk', 'reference', 'ratio', '');
  fprintf('  %-6s %10.1f us %9.1f us %8.2fx %s\n', 'p50', l.gateway_p50_us, l.floor_p50_us, l.vs_floor_p50, ...
          verdict(l.vs_floor_p50, t));
  fprintf('  %-6s %10.1f us %9.1f us %8.2fx %s\n', 'p99', l.gateway_p99_us, l.floor_p99_us, l.vs_floor_p99, ...
          verdict(l.vs_floor_p99, t));
  if l.gateway_missed + l.floor_missed > 0
    fprintf('  (%d and %d reads left out: a chunk was already queued)\n', l.gateway_missed, l.floor_missed);
  end

end

function print_cost(cost, t)
  fprintf('\ncost of one read, median (read_chunk, reference MEX, plain copy in the host)\n');
  fprintf('  %6s %8s %12s %12s %12s %10s %9s %s\n', 'chunks', 'MB', 'read_chunk', 'reference', 'copy', ...
          'vs ref', 'vs copy', '');
  for c = cost
    fprintf('  %6d %8.3f %9.1f us %9.1f us %9.1f us %9.2fx %8.2fx %s\n', c.chunks, c.megabytes, c.gateway_us, ...
            c.floor_us, c.copy_us, c.vs_floor, c.vs_copy, verdict(c.vs_floor, t));
  end
  fprintf('  (repeats: %s)\n', sprintf('%d ', [cost.repeats]));

  fprintf('\nwhere read_chunk''s excess over the reference goes (the reference changed one way at a time;\n');
  fprintf('differences of medians, so a part smaller than the spread of the larger reads can come out negative)\n');
  fprintf('  %6s %12s %16s %18s %12s\n', 'chunks', 'excess', 'zero-filled data', 'payload struct read', 'the rest');
  for c = cost
    excess = c.gateway_us - c.floor_us;
    fprintf('  %6d %9.1f us %13.1f us %15.1f us %9.1f us\n', c.chunks, excess, c.zero_fill_us, c.payload_us, ...
            excess - c.zero_fill_us - c.payload_us);
  end

end

function print_cpu(cpu, t)
  g = cpu.gateway;
  f = cpu.floor;
  fprintf('\nCPU seconds per second while a loop reads with a timeout (%.0f s each)\n', g.seconds);
  fprintf('  %-24s %12s %12s %9s\n', '', 'read_chunk', 'reference', 'ratio');
  fprintf('  %-24s %12.4f %12.4f %8.2fx %s\n', 'host thread', g.host_thread, f.host_thread, ...
          cpu.vs_floor_host, verdict(cpu.vs_floor_host, t));
  fprintf('  %-24s %12.4f %12.4f\n', 'SDK and other threads', g.other_threads, f.other_threads);
  fprintf('  %-24s %12.4f %12.4f\n', 'reference ticker', g.ticker_thread, f.ticker_thread);
  fprintf('  %-24s %12.4f %12.4f %8.2fx\n', 'process (cputime)', g.process, f.process, cpu.vs_floor_process);
  fprintf('  %-24s %12.1f %12.1f\n', 'chunks read per second', g.chunks_per_s, f.chunks_per_s);
  fprintf('  (both producers run in every window; only the reading loop alternates)\n');
end

function v = verdict(ratio, target)
  if ratio <= target
    v = 'meets';
  else
    v = 'MISSES';
  end
end

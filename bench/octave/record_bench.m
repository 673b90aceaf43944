function fig = record_bench(mex_dir, varargin)
% RECORD_BENCH  The recorder's cost, memory and end on the widest device at 16 kHz.
%   FIG = RECORD_BENCH(MEX_DIR) adds MEX_DIR (where vx_core_mex and vx_sim
%   are built) and the toolbox to the path, connects to the simulated LYX
%   headset (39 channels) at 16000 Hz and measures, in one run:
%
%     plain    a plain loop that reads with read_chunk every 0.1 s and
%              appends the same BDF+ data records (24-bit, 0.025 s) to a
%              file: process CPU seconds per second of recording (cputime
%              over wall time; every thread of the process, the simulated
%              SDK's stream thread included)
%     record   vx_record(SECONDS, 'File', F) into a BDF+ file: CPU per
%              second over each window of 10 s (flat when no step's cost
%              grows with the length), its ratio to the plain loop, the
%              resident size (VmRSS) after 10 s and after 60 s, and how long
%              after its duration it returned
%     memory   for comparison, the resident size after 10 s and after 60 s
%              of a recording kept in memory (62 s without a file; only when
%              SECONDS >= 60 and 'Memory' is true)
%
%   FIG = RECORD_BENCH(MEX_DIR, NAME, VALUE, ...) with
%     'Seconds'       length of the recording (600)
%     'PlainSeconds'  length of the plain loop (60)
%     'Memory'        true: also the in-memory recording (true)
%     'Device'        the simulated device ('LYX-91E4')
%     'Rate'          Hz (16000)
%     'Period'        seconds between reads, the recorder's 'ReadTimeout'
%                     and the plain loop's alike (0.1, the recorder's default)
%     'Quiet'         true: print nothing (false)
%
%   FIG fields: plain_cpu, record_cpu (1-by-windows), record_ratio
%   (record_cpu / plain_cpu), rss_mb_10s, rss_mb_60s, memory_rss_mb_10s,
%   memory_rss_mb_60s, late_s (return after the duration), samples, expected
%   (SECONDS * RATE), drops. The resident size is read from /proc (Linux).
%
%   Example (the figures of bench/README.md):
%     fig = record_bench('build/octave/lib');
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  opts = struct('Seconds', 600, 'PlainSeconds', 60, 'Memory', true, 'Device', 'LYX-91E4', 'Rate', 16000, ...
                'Period', 0.1, 'Quiet', false);
  for k = 1:2:numel(varargin)
    opts.(varargin{k}) = varargin{k + 1};
  end
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() finish(folder));
  vx_connect(opts.Device);
  vx_set_sample_rate(opts.Rate);

  fig = struct();
  fig.plain_cpu = plain_loop(fullfile(folder, 'plain.bdf'), opts.PlainSeconds, opts.Period);
  [fig.record_cpu, fig.rss_mb_10s, fig.rss_mb_60s, fig.late_s, rec] = ...
      recorder(fullfile(folder, 'record.bdf'), opts.Seconds, false, opts.Period);
  fig.record_ratio = fig.record_cpu / fig.plain_cpu;
  fig.samples = rec.samples;
  fig.expected = opts.Seconds * opts.Rate;
  fig.drops = rec.drops.chunks;
  fig.memory_rss_mb_10s = NaN;
  fig.memory_rss_mb_60s = NaN;
  if opts.Memory && opts.Seconds >= 60
    [~, fig.memory_rss_mb_10s, fig.memory_rss_mb_60s] = recorder('', 62, true, opts.Period);
  end
  if ~opts.Quiet
    report(fig, opts);
  end
end

function cpu = plain_loop(file, seconds, period)
  % read_chunk every PERIOD s (the recorder's); whole records of 400 samples per channel as
  % 24-bit little-endian integers over a fixed range, each record followed
  % by its annotation signal's time-keeping entry (as a valid BDF+ record
  % must be), appended with fwrite.
  per_record = 400;
  slot_bytes = 321;
  records = 0;
  fid = fopen(file, 'w');
  vx_core_mex('start_stream', struct('max_buffer_chunks', 4096));
  pending = [];
  c0 = cputime();
  t0 = tic;
  next = 0;
  while toc(t0) < seconds
    wait = next - toc(t0);
    if wait > 0
      pause(wait);
    end
    next = toc(t0) + period;
    r = vx_core_mex('read_chunk', struct('timeout_ms', 0));
    if ~r.meta.available
      continue;
    end
    pending = [pending, r.data]; %#ok<AGROW>  (at most one record's worth stays behind)
    whole = floor(size(pending, 2) / per_record);
    if whole == 0
      continue;
    end
    values = pending(:, 1:whole * per_record);
    pending = pending(:, whole * per_record + 1:end);
    digital = round(values / 187500 * 8388607);
    ordered = reshape(permute(reshape(digital, size(values, 1), per_record, whole), [2 1 3]), [], 1);
    bytes = typecast(int32(ordered), 'uint8');
    bytes(4:4:end) = [];
    slots = zeros(slot_bytes, whole, 'uint8');
    for k = 1:whole
      tal = uint8(sprintf('+%g%c%c', (records + k - 1) * 0.025, 20, 20));
      slots(1:numel(tal), k) = tal(:);
    end
    records = records + whole;
    fwrite(fid, [reshape(bytes, [], whole); slots], 'uint8');
  end
  cpu = (cputime() - c0) / toc(t0);
  vx_core_mex('stop_stream');
  fclose(fid);
end

function [cpu, rss10, rss60, late, rec] = recorder(file, seconds, keep, period)
  % CPU and resident size sampled from the 'OnBlock' function once a second.
  sample_probe('reset');
  if isempty(file)
    args = {'KeepData', true};
  else
    args = {'File', file, 'KeepData', keep};
  end
  t0 = tic;
  rec = vx_record(seconds, 'Progress', false, 'OnBlock', @sample_probe, 'ReadTimeout', period, args{:});
  late = toc(t0) - seconds;
  seen = sample_probe('take');
  windows = floor(seconds / 10);
  cpu = NaN(1, windows);
  for w = 1:windows
    in = seen(:, 1) >= (w - 1) * 10 & seen(:, 1) <= w * 10;
    span = seen(in, :);
    if size(span, 1) >= 2
      cpu(w) = (span(end, 2) - span(1, 2)) / (span(end, 1) - span(1, 1));
    end
  end
  rss10 = rss_at(seen, 10);
  rss60 = rss_at(seen, 60);
end

function out = sample_probe(block, elapsed)
  % The 'OnBlock' function: a row [elapsed, cputime, resident MB] once a
  % second, into rows kept here ('reset' empties them, 'take' returns them).
  persistent seen next count
  out = [];
  if ischar(block)
    if strcmp(block, 'take')
      out = seen(1:count, :);
    end
    seen = zeros(4096, 3);
    next = 0;
    count = 0;
    return;
  end
  if elapsed >= next && count < size(seen, 1)
    count = count + 1;
    seen(count, :) = [elapsed, cputime(), resident_mb()];
    next = floor(elapsed) + 1;
  end
end

function mb = rss_at(seen, t)
  mb = NaN;
  k = find(seen(:, 1) >= t, 1);
  if ~isempty(k)
    mb = seen(k, 3);
  end
end

function mb = resident_mb()
  mb = NaN;
  fid = fopen('/proc/self/status', 'r');
  if fid < 0
    return;
  end
  text = fread(fid, Inf, 'uint8=>char')';
  fclose(fid);
  hit = regexp(text, 'VmRSS:\s*(\d+)\s*kB', 'tokens', 'once');
  if ~isempty(hit)
    mb = str2double(hit{1}) / 1024;
  end
end

function report(fig, opts)
  fprintf('recorder at %d Hz on %s, %d s into a BDF+ file\n', opts.Rate, opts.Device, opts.Seconds);
  fprintf('  plain loop CPU            %.3f s/s\n', fig.plain_cpu);
  fprintf('  vx_record CPU per 10 s    %s s/s\n', sprintf('%.3f ', fig.record_cpu));
  fprintf('  ratio to the plain loop   %s (target <= 1.5)\n', sprintf('%.2f ', fig.record_ratio));
  fprintf('  resident size 10 s, 60 s  %.1f MB, %.1f MB (growth %.1f MB; target <= 20)\n', fig.rss_mb_10s, ...
          fig.rss_mb_60s, fig.rss_mb_60s - fig.rss_mb_10s);
  fprintf('  kept in memory 10 s, 60 s %.1f MB, %.1f MB\n', fig.memory_rss_mb_10s, fig.memory_rss_mb_60s);
  fprintf('  returned after its end    %.2f s (target <= 2)\n', fig.late_s);
  fprintf('  samples                   %d of %d, %d chunks dropped\n', fig.samples, fig.expected, fig.drops);
end

function finish(folder)
  vx_close();
  if exist('OCTAVE_VERSION', 'builtin')
    confirm_recursive_rmdir(false, 'local');
  end
  rmdir(folder, 's');
end

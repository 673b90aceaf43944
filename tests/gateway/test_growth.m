function tests = test_growth()
% TEST_GROWTH  The host process does not grow over many calls.
%   The resident size of this process (from /proc/self/statm) after a long
%   run of calls must stay within a tolerance of its size after a warm-up of
%   the same calls: 100000 failing calls of every kind, and 10000 reads of a
%   16 kHz stream. Where /proc/self/statm does not exist the tests say so and
%   check nothing else.
%
%   The tolerance is 2 MiB. glibc's smallest heap block is 32 bytes, so a
%   block lost on every failing call grows the process by 3.2 MB over 100000
%   calls, and a chunk lost per read (39 channels x 50 samples of doubles,
%   15600 bytes) by 156 MB over 10000 reads. What the allocator keeps for
%   reuse after the warm-up moves the size by a few hundred KiB at most.
  tests = {@failing_calls_leave_the_size_flat, @stream_reads_leave_the_size_flat};
end

function limit = tolerance_bytes()
  limit = 2 * 1024 * 1024;
end

function [bytes, known] = resident_bytes()
% The resident set size of this process, in bytes; known false without /proc.
  bytes = 0;
  known = exist('/proc/self/statm', 'file') == 2;
  if ~known
    return;
  end
  fid = fopen('/proc/self/statm', 'r');
  pages = fscanf(fid, '%d');
  fclose(fid);
  bytes = pages(2) * page_bytes();
end

function bytes = page_bytes()
  persistent size_known;
  if isempty(size_known)
    [status, out] = system('getconf PAGESIZE');
    size_known = str2double(strtrim(out));
    if status ~= 0 || isnan(size_known) || size_known <= 0
      size_known = 4096;
    end
  end
  bytes = size_known;
end

function skipped = skip_without_statm()
  [~, known] = resident_bytes();
  skipped = ~known;
  if skipped
    fprintf('    skipped: /proc/self/statm does not exist here, so the resident size is unknown\n');
  end
end

function expect_flat(before, after, what)
  grown = after - before;
  fprintf('    %s: resident %.1f MiB after the warm-up, %.1f MiB after the run (%+.0f KiB)\n', what, ...
          before / 2^20, after / 2^20, grown / 1024);
  if grown > tolerance_bytes()
    error('growth:resident', '%s: the process grew by %.0f KiB, more than the %.0f KiB allowed', what, ...
          grown / 1024, tolerance_bytes() / 1024);
  end
end

function calls = failing_calls()
% One row per kind of failure: the call, and the identifier it must fail with.
  calls = {
    @() vx_core_mex(), 'vexora:mex:invalidArgument';
    @() vx_core_mex('status', [], []), 'vexora:mex:invalidArgument';
    @() vx_core_mex(5), 'vexora:mex:invalidArgument';
    @() vx_core_mex(''), 'vexora:mex:invalidArgument';
    @() vx_core_mex('status', {1}), 'vexora:mex:invalidArgument';
    @() vx_core_mex('no_such_command%d'), 'vexora:mex:unsupportedCommand';
    @() vx_core_mex('read_chunk', struct('timeout_ms', 'x')), 'vexora:mex:invalidArgument';
    @() vx_core_mex('read_chunk', struct('timeout_ms', [1, 2])), 'vexora:mex:invalidArgument';
    @() vx_core_mex('read_chunk', struct('drain', NaN)), 'vexora:mex:invalidArgument';
    @() vx_core_mex('annotate', struct('message', '')), 'vexora:mex:invalidArgument';
    @() vx_core_mex('get_device_info'), 'vexora:state:notConnected';
    @() vx_core_mex('stop_stream'), 'vexora:state:notConnected';
    @() vx_core_mex('set_sample_rate', struct('rate_hz', 500)), 'vexora:state:notConnected';
    @() vx_core_mex('scan'), 'vexora:sdk:nativeException';
    @() vx_core_mex('init'), 'vexora:mex:runtimeError';
    @() vx_core_mex('connect', struct('device_name', 'TERN-3F1A')), 'vexora:mex:runtimeError';
  };
end

function run_failing_calls(calls, count)
  kinds = size(calls, 1);
  for k = 1:count
    row = mod(k - 1, kinds) + 1;
    failed = false;
    try
      calls{row, 1}();
    catch err
      failed = true;
      if ~strcmp(err.identifier, calls{row, 2})
        error('growth:identifier', 'call %d of kind %d failed with "%s" (%s), expected "%s"', k, row, ...
              err.identifier, err.message, calls{row, 2});
      end
    end
    if ~failed
      error('growth:noError', 'call %d of kind %d did not fail; expected "%s"', k, row, calls{row, 2});
    end
  end
end

function failing_calls_leave_the_size_flat()
  if skip_without_statm()
    return;
  end
  % SDK faults for the calls that reach the SDK: scan throws a standard
  % exception, the version query something else, and no manager is made.
  vx_sim('fault', 'vx_core_scan', 'throw', 'radio jammed');
  vx_sim('fault', 'vx_core_get_version', 'throw_other');
  vx_sim('fault', 'vx_eeg_manager_new', 'null');
  calls = failing_calls();
  run_failing_calls(calls, 10000);
  before = resident_bytes();
  run_failing_calls(calls, 100000);
  after = resident_bytes();
  expect_flat(before, after, '100000 failing calls');
end

function next = read_stream(reads, next, packet)
% Reads with short waits; the counter (the last channel) must run on past
% exactly the chunks each read reports dropped.
  for k = 1:reads
    r = vx_core_mex('read_chunk', struct('timeout_ms', 2));
    next = next + r.meta.dropped_chunks * packet;
    if r.meta.available
      counter = r.data(end, :);
      if counter(1) ~= next || any(diff(counter) ~= 1)
        error('growth:counter', 'read %d: the counter ran %d to %d, expected to resume at %d', k, ...
              counter(1), counter(end), next);
      end
      next = counter(end) + 1;
    end
  end
end

function stream_reads_leave_the_size_flat()
  if skip_without_statm()
    return;
  end
  link = vx_core_mex('connect', struct('device_name', 'LYX-91E4'));
  expect_true(link.connected, 'connected to LYX-91E4');
  vx_core_mex('set_sample_rate', struct('rate_hz', 16000));
  % A small queue bound keeps what the queue itself may hold below the tolerance.
  started = vx_core_mex('start_stream', struct('max_buffer_chunks', 16));
  expect_equal(started.sample_frequency_hz, 16000, 'rate after start');
  packet = double(link.device_info.sample_per_packet);
  next = read_stream(2000, 0, packet);
  before = resident_bytes();
  read_stream(10000, next, packet);
  after = resident_bytes();
  vx_core_mex('stop_stream');
  expect_flat(before, after, '10000 reads at 16 kHz');
end

function cycles = soak(mex_dir, seconds)
% SOAK  The gateway's whole lifecycle in this host, over and over.
%   CYCLES = SOAK(MEX_DIR, SECONDS) loads vx_core_mex and vx_sim from MEX_DIR
%   and, for SECONDS (at least one cycle), runs: init, scan, connect to the
%   simulated LYX-91E4, channel settings, 16000 Hz, start, reads, annotations,
%   stop, disconnect, close and `clear vx_core_mex`, which unloads the MEX
%   file. Each cycle checks that the stream's sample counter (its last
%   channel, from 0 at each start) runs on past exactly the chunks reported
%   dropped, that a reader falling behind is told of drops, that annotations
%   come back, and that after the unload the SDK has no manager and (where
%   /proc/self/task exists) no thread of its own left. Every third cycle the
%   reader falls behind a small queue on purpose. Prints the figures; raises
%   an error with a "soak:" identifier on the first failed check.
%
%   Example, from the repository:  addpath('tests/gateway'); soak('build/octave/lib', 600)
  addpath(mex_dir);
  vx_core_mex('close');
  vx_sim('reset');
  vx_sim('set', 'connect_delay_ms', 10);
  threads_at_start = thread_count();
  figures = struct('chunks', 0, 'samples', 0, 'dropped', 0, 'annotations', 0);
  cycles = 0;
  t0 = tic;
  while cycles == 0 || toc(t0) < seconds
    figures = one_cycle(cycles, figures);
    clear vx_core_mex;
    expect(~vx_sim('has_manager'), 'a manager of the SDK is still live after the unload');
    expect(vx_sim('wait_callbacks', 5000), 'SDK callbacks still pending after the unload');
    expect_threads_back(threads_at_start);
    s = vx_core_mex('status');
    expect(~s.core_initialized && ~s.manager_present, 'the reloaded MEX file found state of an earlier load');
    cycles = cycles + 1;
  end
  vx_sim('reset');
  fprintf('soak: %d cycles in %.1f s; %d chunks (%d samples) read at 16000 Hz, %d dropped, %d annotations\n', ...
          cycles, toc(t0), figures.chunks, figures.samples, figures.dropped, figures.annotations);
end

function figures = one_cycle(cycle, figures)
  vx_core_mex('init');
  found = vx_core_mex('scan');
  expect(any(strcmp({found.devices.name}, 'LYX-91E4')), 'scan did not list LYX-91E4');
  link = vx_core_mex('connect', struct('device_name', 'LYX-91E4'));
  expect(link.connected, 'connect to LYX-91E4');
  off = mod(cycle, 32);
  vx_core_mex('set_channel_enabled', struct('channel_id', off, 'enabled', false));
  vx_core_mex('set_channel_gain', struct('channel_id', mod(off + 1, 32), 'gain_mode', 4));
  vx_core_mex('set_channel_bias', struct('channel_id', mod(off + 1, 32), 'polarity', 1));
  vx_core_mex('load_config');
  vx_core_mex('set_sample_rate', struct('rate_hz', 16000));
  falls_behind = mod(cycle, 3) == 2;
  if falls_behind
    started = vx_core_mex('start_stream', struct('max_buffer_chunks', 8));
  else
    started = vx_core_mex('start_stream');
  end
  expect(started.sample_frequency_hz == 16000, 'start_stream reported another rate');
  packet = double(link.device_info.sample_per_packet);
  ledger = struct('next', 0, 'chunks', 0, 'samples', 0, 'dropped', 0);
  ledger = read_for(ledger, packet, 0.3, 0);
  texts = cell(1, 3);
  for k = 1:3
    texts{k} = sprintf('cycle %d mark %d', cycle, k);
    vx_core_mex('annotate', struct('message', texts{k}));
    ledger = read_for(ledger, packet, 0, 0);
  end
  listed = vx_core_mex('get_annotations');
  expect(isequal(listed.annotations, texts), 'the annotations did not come back in order');
  expect(all(diff(listed.timestamps) > 0), 'annotation stamps out of order');
  vx_core_mex('clear_annotations');
  none = vx_core_mex('get_annotations');
  expect(isempty(none.annotations), 'annotations left after clear_annotations');
  if falls_behind
    ledger = read_for(ledger, packet, 0.3, 0.1);
    expect(ledger.dropped > 0, 'a reader that fell behind a queue of 8 chunks was told of no drops');
  end
  expect(ledger.chunks > 0, 'nothing was read from the stream');
  stopped = vx_core_mex('stop_stream');
  expect(stopped.stopped, 'stop_stream did not stop a running stream');
  gone = vx_core_mex('disconnect');
  expect(gone.was_connected && ~gone.was_streaming, 'disconnect');
  vx_core_mex('close');
  expect(~mislocked('vx_core_mex'), 'the MEX file is still locked after close');
  figures.chunks = figures.chunks + ledger.chunks;
  figures.samples = figures.samples + ledger.samples;
  figures.dropped = figures.dropped + ledger.dropped;
  figures.annotations = figures.annotations + numel(texts);
end

function ledger = read_for(ledger, packet, span, pause_between)
% Reads for SPAN seconds (one read for 0); the counter must resume past
% exactly the chunks each read reports dropped.
  t0 = tic;
  first = true;
  while first || toc(t0) < span
    first = false;
    r = vx_core_mex('read_chunk', struct('timeout_ms', 20));
    ledger.dropped = ledger.dropped + r.meta.dropped_chunks;
    ledger.next = ledger.next + r.meta.dropped_chunks * packet;
    if r.meta.available
      expect(r.meta.sample_frequency_hz == 16000, 'chunks at another rate than 16000 Hz');
      counter = r.data(end, :);
      if counter(1) ~= ledger.next || any(diff(counter) ~= 1)
        error('soak:counter', 'the counter ran %d to %d, expected to resume at %d', counter(1), ...
              counter(end), ledger.next);
      end
      ledger.next = counter(end) + 1;
      ledger.chunks = ledger.chunks + r.meta.chunk_count;
      ledger.samples = ledger.samples + r.meta.sample_count;
    end
    if pause_between > 0
      pause(pause_between);
    end
  end
end

function n = thread_count()
  n = -1;
  if exist('/proc/self/task', 'dir') == 7
    n = numel(dir('/proc/self/task')) - 2;
  end
end

function expect_threads_back(threads_at_start)
% A thread that has returned may take a moment to leave the task list.
  if threads_at_start < 0
    return;
  end
  t0 = tic;
  while thread_count() > threads_at_start && toc(t0) < 3
    pause(0.01);
  end
  n = thread_count();
  if n > threads_at_start
    error('soak:threads', '%d threads after the unload, %d before the first cycle', n, threads_at_start);
  end
end

function expect(condition, what)
  if ~condition
    error('soak:check', '%s', what);
  end
end

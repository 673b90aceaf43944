function tests = test_stream()
% TEST_STREAM  Streaming, reading chunks and annotations end to end.
  tests = {@stream_delivers_continuous_samples, @read_chunk_without_device, @stop_reports_unread_chunks, ...
           @annotations_round_trip, @pushed_chunk_converts_every_type, ...
           @chunks_of_another_shape_lose_nothing};
end

function name = connect_first()
  found = vx_core_mex('scan');
  name = found.devices(1).name;
  link = vx_core_mex('connect', struct('device_name', name));
  expect_true(link.connected, ['connected to ' name]);
end

function stream_delivers_continuous_samples()
  connect_first();
  vx_core_mex('set_sample_rate', struct('rate_hz', 250));
  started = vx_core_mex('start_stream', struct('max_buffer_chunks', 64));
  expect_equal(started.sample_frequency_hz, 250, 'rate after start');
  expect_equal(vx_core_mex('is_streaming'), struct('streaming', true), 'is_streaming');
  data = [];
  t0 = tic;
  while toc(t0) < 1.0
    chunk = vx_core_mex('read_chunk', struct('timeout_ms', 200));
    expect_equal(chunk.meta.dropped_chunks, 0, 'no drops');
    if chunk.meta.available
      expect_equal(size(chunk.data), [chunk.meta.channel_count, chunk.meta.sample_count], 'matrix shape');
      expect_equal(sum(chunk.meta.chunk_sizes), chunk.meta.sample_count, 'chunk sizes add up');
      expect_equal(chunk.meta.sample_frequency_hz, 250, 'chunk rate');
      data = [data, chunk.data]; %#ok<AGROW>
    end
  end
  vx_core_mex('stop_stream');
  expect_true(size(data, 2) > 100, 'samples arrived');
  expect_true(all(diff(data(end, :)) == 1), 'the sample counter has no gaps');
end

function read_chunk_without_device()
  r = vx_core_mex('read_chunk');
  expect_equal(r.meta.available, false, 'available');
  expect_equal(r.data, [], 'data');
  expect_equal(r.meta.sample_frequency_hz, [], 'rate');
end

function stop_reports_unread_chunks()
  connect_first();
  vx_core_mex('start_stream');
  pause(0.5);
  stopped = vx_core_mex('stop_stream');
  expect_equal(stopped.stopped, true, 'stopped');
  expect_true(stopped.drained_chunks > 0, 'unread chunks were drained');
  again = vx_core_mex('stop_stream');
  expect_equal(again, struct('drained_chunks', 0, 'stopped', false), 'second stop');
  expect_error(@() vx_core_mex('set_sample_rate', struct('rate_hz', 'x')), 'vexora:mex:invalidArgument', ...
               '"rate_hz" must be numeric.');
end

function annotations_round_trip()
  expect_error(@() vx_core_mex('annotate', struct('message', '')), 'vexora:mex:invalidArgument', ...
               '"message" must be a non-empty string.');
  connect_first();
  vx_core_mex('annotate', struct('message', 'a'));
  vx_core_mex('annotate', struct('message', 'b'));
  listed = vx_core_mex('get_annotations');
  expect_equal(listed.annotations, {'a', 'b'}, 'texts in order');
  expect_equal(size(listed.timestamps), [1, 2], 'one stamp each');
  vx_core_mex('clear_annotations');
  none = vx_core_mex('get_annotations');
  expect_equal(none.annotations, cell(1, 0), 'no texts');
  expect_equal(none.timestamps, [], 'no stamps');
  vx_sim('fault', 'vx_eeg_manager_annotate', 'status', 10);
  expect_error(@() vx_core_mex('annotate', struct('message', 'c')), ...
               'vexora:sdk:annotationUnavailableCalibrating', ...
               'vx_eeg_manager_annotate failed with status VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING.');
end

function pushed_chunk_converts_every_type()
  % A chunk pushed through the registered callback while the stream runs,
  % told apart from the stream's own chunks by its size.
  connect_first();
  vx_core_mex('start_stream');
  first_read = vx_core_mex('read_chunk', struct('timeout_ms', 1000));
  channels = first_read.meta.channel_count;
  expect_true(channels >= 5, 'the stream has channels enough for every type');
  data = zeros(channels, 3);
  data(1:5, :) = [1.5, 2.5, 3.5; 0, 255, 7; 2^53, 1, 2; -1, -2, -3; 5, 6, 7];
  types = [0, 1, 2, 3, 9, 3 * ones(1, channels - 5)];
  expect_equal(vx_sim('push', data, types), true, 'pushed through the registered callback');
  r = vx_core_mex('read_chunk');
  vx_core_mex('stop_stream');
  j = find(r.meta.chunk_sizes == 3, 1);
  expect_true(~isempty(j), 'the pushed chunk was read');
  first = sum(r.meta.chunk_sizes(1:j - 1)) + 1;
  got = r.data(:, first:first + 2);
  expect_equal(got(1:4, :), data(1:4, :), 'float32, uint8, uint64 and float64 channels');
  expect_equal(got(5, :), [0, 0, 0], 'an unknown type code reads as zeros');
end

function chunks_of_another_shape_lose_nothing()
  % Chunks of 3 channels pushed between the stream's own: a read stops where
  % the channel count changes, so every sample of both arrives once, whole and
  % in order.
  connect_first();
  vx_core_mex('set_sample_rate', struct('rate_hz', 500));
  vx_core_mex('start_stream');
  first = vx_core_mex('read_chunk', struct('timeout_ms', 1000));
  expect_true(first.meta.available, 'the stream runs');
  stream_rows = first.meta.channel_count;
  stream = first.data;
  pushed_expected = [];
  for k = 1:6
    block = [k; 10 * k; 100 * k] + [0, 0.25, 0.5, 0.75];
    expect_equal(vx_sim('push', block), true, 'pushed');
    pushed_expected = [pushed_expected, block]; %#ok<AGROW>
    pause(0.03);
  end
  pushed = [];
  t0 = tic;
  while toc(t0) < 0.5
    r = vx_core_mex('read_chunk', struct('timeout_ms', 100));
    expect_equal(r.meta.dropped_chunks, 0, 'no drops');
    if ~r.meta.available
      continue;
    end
    if r.meta.channel_count == 3
      pushed = [pushed, r.data]; %#ok<AGROW>
    else
      expect_equal(r.meta.channel_count, stream_rows, 'one read, one channel count');
      stream = [stream, r.data]; %#ok<AGROW>
    end
  end
  vx_core_mex('stop_stream');
  expect_equal(pushed, pushed_expected, 'every pushed sample once, in order');
  expect_true(size(stream, 2) > 100, 'the stream went on');
  expect_true(all(diff(stream(end, :)) == 1), 'the stream''s counter has no gap around the pushed chunks');
end

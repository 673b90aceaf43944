function tests = test_stream()
% TEST_STREAM  Streaming, reading chunks and annotations end to end.
  tests = {@stream_delivers_continuous_samples, @read_chunk_without_device, @stop_reports_unread_chunks, ...
           @annotations_round_trip};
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

function tests = test_lsl_xdf()
% TEST_LSL_XDF  LabRecorder's XDF file holds the streams a LabRecorder user expects.
%   The outlet opened at 1000 Hz refuses a change to 500 Hz; closed, set to
%   500 Hz and opened again, its EEG, motion and marker streams are
%   recorded by LabRecorder's command-line recorder (LabRecorderCLI) while
%   VX_READ reads the stream, and pyxdf reads the file without dejitter:
%   every sample of both sample streams, values as VX_READ returned them,
%   stamps that never go back and lie within 0.5 ms of the simulated
%   truth at p99, the nominal rate the stream ran at, and each stream's
%   description checked field by field against the XDF meta-data
%   conventions.
  tests = {@labrecorder_records_every_sample_with_the_described_streams};
end

function labrecorder_records_every_sample_with_the_described_streams()
  f = lsl_fixture();
  device = vx_connect('LYX-91E4');
  vx_lsl_open('Name', 'Described', 'SampleRate', 1000, 'Library', f.liblsl);
  expect_error(@() vx_set_sample_rate(500), 'vexora:lsl:rateAnnounced');
  vx_lsl_close();
  vx_set_sample_rate(500);
  outlet = vx_lsl_open('Name', 'Described', 'Library', f.liblsl);
  expect_equal(outlet.sample_frequency_hz, 500, 'opened again at the new rate');
  xdf = fullfile(f.work, 'described.xdf');
  recorder = lsl_labrecorder('start', xdf, {outlet.name, outlet.motion_name, outlet.marker_name});
  lsl_labrecorder('await', 2);

  vx_start();
  blocks = {};
  started = tic();
  while toc(started) < 8
    blocks{end + 1} = vx_read(0.25); %#ok<AGROW>
    if numel(blocks) == 10
      vx_annotate('halfway');
    end
  end
  vx_stop();
  blocks{end + 1} = vx_read(0);
  vx_lsl_close();
  lsl_labrecorder('stop', recorder);
  b = [blocks{:}];
  read = [b.data];
  map = vx_channel_map();

  streams = lsl_read_xdf(xdf, fullfile(f.work, 'described-xdf'), true);
  names = {streams.name};
  eeg = streams(strcmp(names, outlet.name));
  motion = streams(strcmp(names, outlet.motion_name));
  markers = streams(strcmp(names, outlet.marker_name));
  expect_true(numel(eeg) == 1 && numel(motion) == 1 && numel(markers) == 1, 'the three streams in the XDF file');
  expect_equal({eeg.type, motion.type, markers.type}, {'EEG', 'MoCap', 'Markers'}, 'of the conventions'' types');
  expect_true(any(strcmp(markers.texts, 'halfway')), 'the event among the markers');

  counter = numel(map.labels);
  sensors = {
    % stream, its rows of the channel map
    eeg,    [find(strcmp(map.kinds, 'EEG')), counter]
    motion, [find(strcmp(map.kinds, 'accelerometer') | strcmp(map.kinds, 'gyroscope')), counter]
  };
  for k = 1:size(sensors, 1)
    s = sensors{k, 1};
    rows = sensors{k, 2};
    expect_equal(s.values(end, :), 0:max(read(end, :)), sprintf('%s: every sample, in order', s.name));
    [~, at] = ismember(s.values(end, :), read(end, :));
    expect_true(all(at > 0) && isequal(s.values, read(rows, at)), sprintf('%s: the values vx_read returned', s.name));
    steps = diff(s.stamps);
    late = s.stamps - vx_sim('sample_clock', s.values(end, :));
    first = abs(late(1:min(100, end)));
    err = sort(abs(late));
    p99 = err(ceil(0.99 * numel(err)));
    fprintf('    %s: %d samples, smallest step %.3f ms, stamp error p99 %.3f ms, max %.3f ms, first 100 at most %.3f ms\n', ...
            s.name, numel(s.stamps), 1e3 * min(steps), 1e3 * p99, 1e3 * err(end), 1e3 * max(first));
    expect_true(all(steps > 0), sprintf('%s: stamps that never go back', s.name));
    expect_true(p99 < 0.5e-3, sprintf('%s: within 0.5 ms of the truth at p99, undejittered', s.name));
    expect_equal(lsl_header_value(s, 'nominal_srate'), 500, sprintf('%s: the nominal rate it ran at', s.name));
    effective = lsl_header_value(s, 'effective_srate');
    expect_true(abs(effective - 500) < 5, sprintf('%s: and its effective rate (%.2f Hz)', s.name, effective));
  end

  lsl_check_description(eeg, motion, map.labels(sensors{1, 2}), map.labels(sensors{2, 2}), device, 'double');
end

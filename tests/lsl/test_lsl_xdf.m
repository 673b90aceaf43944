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
  waited = tic();
  status = vx_core_mex('lsl_status');
  while ~status.has_consumers && toc(waited) < 30
    pause(0.1);
    status = vx_core_mex('lsl_status');
  end
  expect_true(status.has_consumers, 'LabRecorder subscribed');
  pause(2);   % its other inlets open beside the first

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
    expect_equal(header_value(s, 'nominal_srate'), 500, sprintf('%s: the nominal rate it ran at', s.name));
    effective = header_value(s, 'effective_srate');
    expect_true(abs(effective - 500) < 5, sprintf('%s: and its effective rate (%.2f Hz)', s.name, effective));
    expect_equal(header_texts(s, 'desc/channels/channel/label'), map.labels(rows), sprintf('%s: the labels', s.name));
    expect_equal(header_texts(s, 'desc/acquisition/manufacturer'), {'Vexora'}, sprintf('%s: the maker', s.name));
    expect_equal(header_texts(s, 'desc/acquisition/model'), {'LYX'}, sprintf('%s: the model', s.name));
    expect_equal(header_texts(s, 'desc/acquisition/serial_number'), {sprintf('%d', device.serial_number)}, ...
                 sprintf('%s: the serial number', s.name));
    expect_equal(header_texts(s, 'desc/acquisition/firmware'), {device.firmware_version}, ...
                 sprintf('%s: the firmware', s.name));
  end

  eeg_count = numel(sensors{1, 2}) - 1;
  expect_equal(header_texts(eeg, 'desc/channels/channel/type'), [repmat({'EEG'}, 1, eeg_count), {'MISC'}], ...
               'EEG: the types');
  expect_equal(header_texts(eeg, 'desc/channels/channel/unit'), [repmat({'microvolts'}, 1, eeg_count), {'samples'}], ...
               'EEG: the units, microvolts');
  expect_equal(header_texts(eeg, 'desc/cap/labelscheme'), {'10-20'}, 'the cap''s label scheme');
  expect_equal(header_texts(eeg, 'desc/cap/name'), {'Vexora LYX'}, 'the cap''s name');
  expect_equal(header_texts(eeg, 'desc/reference/label'), {'n/a'}, 'the reference, not stated');
  expect_equal(header_texts(eeg, 'desc/reference/subtracted'), {'no'}, 'nothing subtracted');
  expect_equal(header_texts(eeg, 'desc/acquisition/full_scale'), {'187500'}, 'the full scale, microvolts');
  resolution = str2double(header_texts(eeg, 'desc/acquisition/resolution'));
  expect_true(abs(resolution / eps(187500) - 1) < 1e-5, 'the step of a double at full scale, microvolts');
  check_locations(eeg, map.labels(sensors{1, 2}(1:end - 1)));
  expect_equal(header_texts(motion, 'desc/channels/channel/type'), ...
               {'AccelerationX', 'AccelerationY', 'AccelerationZ', 'AngularVelocityX', 'AngularVelocityY', ...
                'AngularVelocityZ', 'MISC'}, 'motion: the types');
  expect_equal(header_texts(motion, 'desc/channels/channel/unit'), ...
               {'g', 'g', 'g', 'degrees/s', 'degrees/s', 'degrees/s', 'samples'}, 'motion: the units');
  expect_true(isempty(header_texts(motion, 'desc/cap/name')), 'motion: no cap');
end

function check_locations(eeg, labels)
  % The conventions' axes: X toward the right ear, Y toward the nasion, Z
  % toward the vertex, in millimetres; a sphere of 85 mm.
  x = str2double(header_texts(eeg, 'desc/channels/channel/location/X'));
  y = str2double(header_texts(eeg, 'desc/channels/channel/location/Y'));
  z = str2double(header_texts(eeg, 'desc/channels/channel/location/Z'));
  expect_equal(numel(x), numel(labels), 'a location for every EEG channel (all are 10-20 sites)');
  expect_true(max(abs(sqrt(x .^ 2 + y .^ 2 + z .^ 2) - 85)) < 0.01, 'each 85 mm from the centre');
  at = @(name) find(strcmp(labels, name), 1);
  expect_true(norm([x(at('Cz')), y(at('Cz')), z(at('Cz'))] - [0 0 85]) < 0.01, 'Cz at the vertex');
  expect_true(norm([x(at('T8')), y(at('T8')), z(at('T8'))] - 85 * [cosd(18) 0 sind(18)]) < 0.01, ...
              'T8 toward the right ear, 10% (18 degrees) above the ear''s level');
  expect_true(y(at('Fp1')) > 70 && y(at('Oz')) < -70, 'Fp1 at the front, Oz at the back');
  side = cellfun(@(label) str2double(label(end)), labels);
  expect_true(all(x(mod(side, 2) == 1) < 0) && all(x(mod(side, 2) == 0) > 0), ...
              'odd numbers on the left, even on the right');
  expect_true(all(x(isnan(side)) == 0), 'the midline (z) at x = 0');
end

function texts = header_texts(stream, path)
  texts = stream.header(strcmp(stream.header(:, 1), path), 2)';
end

function value = header_value(stream, path)
  value = str2double(header_texts(stream, path));
  if numel(value) ~= 1
    value = NaN;
  end
end

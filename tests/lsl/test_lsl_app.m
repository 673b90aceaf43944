function tests = test_lsl_app()
% TEST_LSL_APP  vx_lsl_app puts the simulated headset on LSL without MATLAB.
%   The program, started before any consumer and told to wait for one of
%   each stream: a minute of LYX at 1000 Hz to two consumers of our own on
%   liblsl (EEG and motion), interrupted with SIGINT: every sample each
%   outlet pushed received, in order, exit code 0, a status line each
%   second. LabRecorder's command-line recorder records its three streams
%   beside the toolbox's outlet of the same headset, and pyxdf reads the
%   file without dejitter: every sample, the values the toolbox's stream
%   carries for the same samples, stamps that never go back, and each
%   stream's description field by field: the conventions' checks, and
%   equal to the toolbox's. A link the simulated SDK drops
%   (VXSIM_DROP_LINK_AFTER_S, its test hook) is restored: the consumer
%   sees the counter begin again after a gap of missing stamps, each stamp
%   before its arrival and a sample period after the one before within
%   each stream. And the command line: unknown flags and bad values
%   refused with exit code 2.
  tests = {@a_minute_reaches_every_consumer_and_sigint_ends_it_with_0, ...
           @labrecorder_records_the_streams_vx_lsl_open_describes, ...
           @a_lost_link_is_restored_with_the_gap_as_missing_stamps, ...
           @the_command_line_refuses_what_it_does_not_know};
end

function a_minute_reaches_every_consumer_and_sigint_ends_it_with_0()
  f = lsl_fixture();
  eeg = lsl_start_program('lsl_consumer', {'AppMinute', 'app-minute-eeg'});
  motion = lsl_start_program('lsl_consumer', {'AppMinute Motion', 'app-minute-motion'});
  app = lsl_app('start', fullfile(f.work, 'app-minute'), ...
                {'--device', 'LYX-91E4', '--rate', '1000', '--name', 'AppMinute', '--wait-for-consumers', ...
                 '--library', f.liblsl}, '');
  cleanup = onCleanup(@() lsl_app('kill', app));
  lsl_app('wait_line', app, '^1 s \| samples [0-9]+ \| drops 0 \| consumers yes \| battery [0-9]+% \| reconnects 0$', 60);
  lsl_app('wait_line', app, at_least_seconds(60), 75);
  code = lsl_app('stop', app);
  log = fileread([app.prefix '.log']);
  fprintf('    %s\n', strtrim(regexp(log, '^stopped:[^\n]*', 'match', 'once', 'lineanchors')));
  expect_equal(code, 0, 'SIGINT: a clean stop, exit code 0');
  lines = regexp(log, '^[0-9]+ s \| samples [0-9]+ \| drops [0-9]+ \| consumers (yes|no) \| battery ', 'match', ...
                 'lineanchors');
  expect_true(numel(lines) >= 60, sprintf('a status line each second (%d)', numel(lines)));
  pushed = str2double(regexp(log, '^stopped: samples ([0-9]+)', 'tokens', 'once', 'lineanchors'));
  expect_true(pushed >= 60000, sprintf('a minute at 1000 Hz pushed (%d samples)', pushed));
  expect_true(~isempty(regexp(log, '^stopped: samples [0-9]+, drops 0,', 'once', 'lineanchors')), 'no drops');

  consumers = {eeg, 33; motion, 7};
  for k = 1:size(consumers, 1)
    got = read_consumer(consumers{k, 1}, consumers{k, 2});
    fprintf('    %s: %d samples\n', consumers{k, 1}, numel(got.counter));
    expect_equal(got.counter, 0:pushed - 1, sprintf('%s: every sample pushed, in order', consumers{k, 1}));
    expect_true(all(diff(got.stamps) > 0), 'stamps that never go back');
    expect_true(all(got.arrival > got.stamps), 'each sample stamped before it arrived');
  end
end

function labrecorder_records_the_streams_vx_lsl_open_describes()
  f = lsl_fixture();
  % The toolbox's outlet of the same headset of this process's simulated SDK.
  device = vx_connect('LYX-91E4');
  twin = vx_lsl_open('Name', 'AppTwin', 'SampleRate', 1000, 'Library', f.liblsl);
  vx_start();
  app = lsl_app('start', fullfile(f.work, 'app-xdf'), ...
                {'--device', 'LYX-91E4', '--rate', '1000', '--name', 'AppXdf', '--wait-for-consumers'}, '');
  cleanup = onCleanup(@() lsl_app('kill', app));
  % LabRecorder's recorder takes the streams there when it starts.
  lsl_app('wait_line', app, '^vx_lsl_app: waiting for a consumer of each stream$', 30);
  xdf = fullfile(f.work, 'app.xdf');
  recorder = lsl_labrecorder('start', xdf, {'AppXdf', 'AppXdf Motion', 'AppXdf Markers', twin.name, twin.motion_name});
  lsl_app('wait_line', app, at_least_seconds(8), 60);
  code = lsl_app('stop', app);
  vx_stop();
  vx_lsl_close();
  lsl_labrecorder('stop', recorder);
  expect_equal(code, 0, 'exit code 0');
  log = fileread([app.prefix '.log']);
  pushed = str2double(regexp(log, '^stopped: samples ([0-9]+)', 'tokens', 'once', 'lineanchors'));

  streams = lsl_read_xdf(xdf, fullfile(f.work, 'app-xdf-read'), true);
  names = {streams.name};
  eeg = streams(strcmp(names, 'AppXdf'));
  motion = streams(strcmp(names, 'AppXdf Motion'));
  markers = streams(strcmp(names, 'AppXdf Markers'));
  twin_eeg = streams(strcmp(names, twin.name));
  twin_motion = streams(strcmp(names, twin.motion_name));
  expect_true(numel(eeg) == 1 && numel(motion) == 1 && numel(markers) == 1, 'the program''s three streams');
  expect_true(numel(twin_eeg) == 1 && numel(twin_motion) == 1, 'and the toolbox''s');
  expect_equal({eeg.type, motion.type, markers.type}, {'EEG', 'MoCap', 'Markers'}, 'of the conventions'' types');
  pairs = {eeg, twin_eeg; motion, twin_motion};
  for k = 1:size(pairs, 1)
    s = pairs{k, 1};
    t = pairs{k, 2};
    fprintf('    %s: %d samples\n', s.name, numel(s.stamps));
    expect_equal(s.values(end, :), 0:pushed - 1, sprintf('%s: every sample pushed, in order', s.name));
    expect_true(all(diff(s.stamps) > 0), sprintf('%s: stamps that never go back', s.name));
    [~, at] = ismember(s.values(end, :), t.values(end, :));
    common = at > 0;
    expect_true(sum(common) > 1000, sprintf('%s: samples the toolbox''s stream carried too', s.name));
    expect_equal(s.values(:, common), t.values(:, at(common)), ...
                 sprintf('%s: the values the toolbox''s stream carries for them', s.name));
    expect_equal(lsl_header_value(s, 'nominal_srate'), 1000, sprintf('%s: the nominal rate', s.name));
    for field = {'type', 'channel_count', 'channel_format', 'source_id'}
      expect_equal(lsl_header_texts(s, field{1}), lsl_header_texts(t, field{1}), ...
                   sprintf('%s: its %s as the toolbox''s', s.name, field{1}));
    end
    expect_equal(description_of(s), description_of(t), sprintf('%s: its description as the toolbox''s', s.name));
  end
  map = vx_channel_map();
  counter = numel(map.labels);
  lsl_check_description(eeg, motion, map.labels([find(strcmp(map.kinds, 'EEG')), counter]), ...
                        map.labels([find(~strcmp(map.kinds, 'EEG') & ~strcmp(map.kinds, 'counter')), counter]), ...
                        device, 'double');
end

function a_lost_link_is_restored_with_the_gap_as_missing_stamps()
  f = lsl_fixture();
  consumer = lsl_start_program('lsl_consumer', {'AppLink', 'app-link-eeg'});
  app = lsl_app('start', fullfile(f.work, 'app-link'), ...
                {'--device', 'LYX-91E4', '--rate', '1000', '--name', 'AppLink', '--layout', 'single', ...
                 '--wait-for-consumers'}, 'VXSIM_DROP_LINK_AFTER_S=3');
  cleanup = onCleanup(@() lsl_app('kill', app));
  lsl_app('wait_line', app, '^vx_lsl_app: the link is restored', 60);
  lsl_app('wait_line', app, '^[0-9]+ s \| .* reconnects 1$', 10);
  pause(3);
  code = lsl_app('stop', app);
  expect_equal(code, 0, 'exit code 0');
  log = fileread([app.prefix '.log']);
  expect_true(~isempty(regexp(log, '^vx_lsl_app: the link to LYX-91E4 was lost; reconnecting$', 'once', ...
                              'lineanchors')), 'the loss told');
  pushed = str2double(regexp(log, '^stopped: samples ([0-9]+)', 'tokens', 'once', 'lineanchors'));
  got = read_consumer(consumer, 39);
  restart = find(diff(got.counter) < 0);
  expect_equal(numel(restart), 1, 'one new stream');
  before = 1:restart;
  after = restart + 1:numel(got.counter);
  expect_equal(numel(got.counter), pushed, 'every sample pushed received');
  expect_equal(got.counter(before), 0:restart - 1, 'the first stream whole up to the loss');
  expect_equal(got.counter(after), 0:numel(after) - 1, 'the new stream whole from its first sample');
  gap = got.stamps(restart + 1) - got.stamps(restart);
  steps = diff(got.stamps([before, after]));
  steps(restart) = [];
  fprintf('    %d + %d samples, gap %.1f ms, steps %.3f to %.3f ms\n', numel(before), numel(after), 1e3 * gap, ...
          1e3 * min(steps), 1e3 * max(steps));
  expect_true(gap > 0.1, 'the gap as missing stamps (a reconnect takes more than 0.1 s)');
  expect_true(all(steps > 0.9e-3 & steps < 1.1e-3), 'within each stream a sample period apart, not wrong ones');
  expect_true(all(got.arrival > got.stamps), 'each sample stamped before it arrived');
end

function the_command_line_refuses_what_it_does_not_know()
  cases = {
    % arguments, exit code, what the output says
    {'--help'},                    0, 'Usage: vx_lsl_app'
    {'--frobnicate'},              2, 'Unknown option ''--frobnicate'''
    {'--rate'},                    2, '--rate needs a value'
    {'--rate', 'fast'},            2, '--rate needs a whole number from 1 to 100000'
    {'--buffer', '0'},             2, '--buffer needs a whole number from 1 to 360'
    {'--layout', 'stacked'},       2, '--layout must be ''streams'' or ''single'''
    {'--channels', 'Fp1,,Cz'},     2, '--channels needs electrodes separated by commas'
    {'--device', 'NOSUCH-0000'},   1, 'No headset named NOSUCH-0000 is in range'
  };
  for k = 1:size(cases, 1)
    r = lsl_app('run', cases{k, 1});
    what = strjoin(cases{k, 1}, ' ');
    expect_equal(r.code, cases{k, 2}, sprintf('%s: exit code', what));
    expect_true(~isempty(strfind(r.out, cases{k, 3})), sprintf('%s: says %s (%s)', what, cases{k, 3}, r.out));
  end
end

function got = read_consumer(prefix, channels)
  % What lsl_consumer kept, once it ended: stamps, arrivals, the counter.
  waited = tic();
  while system(sprintf('pgrep -f ''lsl_consumer .*%s'' > /dev/null', prefix)) == 0 && toc(waited) < 20
    pause(0.2);
  end
  handle = fopen([prefix '.samples'], 'r');
  values = fread(handle, [channels + 2, Inf], 'double');
  fclose(handle);
  got = struct('stamps', values(1, :), 'arrival', values(2, :), 'counter', values(end, :));
end

function pattern = at_least_seconds(n)
  % A status line of N or more seconds (one late line may skip a number).
  pattern = sprintf('^(%s) s \\|', strjoin(arrayfun(@(k) sprintf('%d', k), n:n + 99, 'UniformOutput', false), '|'));
end

function rows = description_of(stream)
  % The header's desc/ entries, in order.
  rows = stream.header(strncmp(stream.header(:, 1), 'desc/', 5), :);
end

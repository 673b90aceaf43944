function tests = test_tb_channels()
% TEST_TB_CHANNELS  The channel map, channel settings and the sample rate.
  tests = {@every_model_maps_every_row, @disabled_electrodes_leave_map_and_stream, @a_montage_renames_electrodes, ...
           @settings_reach_the_device, @settings_errors, @rates_are_listed_when_refused, ...
           @full_scale_is_the_headsets, @the_model_table_is_the_headsets, @refused_settings_change_nothing, ...
           @channel_settings_are_the_gateways, @the_guides_table_of_models_is_the_gateways};
end

function b = first_read(varargin)
  % A read of a freshly started stream.
  vx_start(varargin{:});
  b = vx_read(1, 'Duration', 0.2);
  vx_stop();
end

function check_map_against_stream(map, b, sites, features, what)
  expect_true(isequaln(b.channels, map), [what ': the read carries the map']);
  count = numel(map.labels);
  expect_equal(size(b.data, 1), count, [what ': one map entry per data row']);
  for field = {'labels', 'kinds', 'units', 'electrodes', 'sites', 'gains', 'full_scale'}
    expect_equal(size(map.(field{1})), [1, count], [what ': one ' field{1} ' entry per row']);
  end
  eeg = strcmp(map.kinds, 'EEG');
  expect_equal(reshape(map.labels(eeg), 1, []), reshape(sites, 1, []), [what ': EEG labels']);
  expect_true(all(strcmp(map.units(eeg), 'uV')), [what ': EEG unit']);
  expect_equal(sum(strcmp(map.kinds, 'accelerometer')), 3 * features.has_accel, [what ': accelerometer rows']);
  expect_equal(sum(strcmp(map.kinds, 'gyroscope')), 3 * features.has_gyro, [what ': gyroscope rows']);
  expect_equal(map.kinds{end}, 'counter', [what ': the counter is last']);
  expect_true(all(diff(b.data(end, :)) == 1), [what ': the last row counts samples']);
  expect_true(all(isnan(map.electrodes(~eeg))), [what ': rows without an electrode say NaN']);
  accel = strcmp(map.kinds, 'accelerometer');
  if any(accel)
    expect_true(all(strcmp(map.units(accel), 'g')), [what ': accelerometer unit']);
    az = b.data(strcmp(map.labels, 'AccZ'), :);
    expect_true(abs(mean(az) - 1) < 0.1, [what ': AccZ reads about 1 g at rest']);
  end
  gyro = strcmp(map.kinds, 'gyroscope');
  expect_true(all(strcmp(map.units(gyro), 'deg/s')), [what ': gyroscope unit']);
  for row = find(~strcmp(map.kinds, 'counter'))
    expect_true(all(abs(b.data(row, :)) <= map.full_scale(row)), ...
                sprintf('%s: row %d within its full scale', what, row));
  end
end

function every_model_maps_every_row()
  roster = vx_sim('roster');
  for k = 1:numel(roster)
    d = vx_connect(roster(k).name);
    map = vx_channel_map();
    expect_equal(numel(map.labels), d.electrode_count + 3 * d.has_accel + 3 * d.has_gyro + 1, ...
                 [roster(k).name ' rows']);
    check_map_against_stream(map, first_read(), {d.electrodes.site}, d, roster(k).name);
    expect_equal(map.electrodes(strcmp(map.kinds, 'EEG')), 1:d.electrode_count, [roster(k).name ': electrode numbers']);
  end
  d = vx_connect('LYX-91E4');
  expect_equal(d.electrodes(16).site, 'Cz', 'the 32-electrode cap has Cz as electrode 16');
  d = vx_connect('TERN-3F1A');
  expect_equal({d.electrodes.site}, {'AF7', 'AF8', 'TP9', 'TP10'}, 'TERN sites');
end

function disabled_electrodes_leave_map_and_stream()
  roster = vx_sim('roster');
  for k = 1:numel(roster)
    d = vx_connect(roster(k).name);
    n = d.electrode_count;
    off = unique([1, n]);
    vx_set_channel(off, 'Enabled', false);
    kept = setdiff(1:n, off);
    sites = {d.electrodes(kept).site};
    map = vx_channel_map();
    check_map_against_stream(map, first_read(), sites, d, [roster(k).name ' with electrodes off']);
    expect_equal(reshape(map.electrodes(strcmp(map.kinds, 'EEG')), 1, []), kept, ...
                 [roster(k).name ': numbers of the electrodes left']);
    expect_equal(vx_sim('get', 'channel_enabled'), double(ismember(1:n, kept)), ...
                 [roster(k).name ': the device has them off']);
  end
  d = vx_connect('ROOK-08D3');
  vx_set_channel({'C3', 'O2'}, 'Enabled', false);
  vx_set_channel('C3', 'Enabled', true);
  map = vx_channel_map();
  expect_equal(map.labels(1:7), {'Fp1', 'Fp2', 'C3', 'C4', 'P3', 'P4', 'O1'}, 'enabled again by label');
  expect_equal(map.labels{8}, 'AccX', 'motion follows the electrodes');
  vx_connect('ROOK-08D3');
  expect_equal(numel(vx_getfield(vx_channel_map(), 'labels')), d.electrode_count + 4, ...
               'a connect enables every electrode again');
end

function a_montage_renames_electrodes()
  vx_connect('KITE-52C7', 'Labels', {'F3', 'F4'});
  map = vx_channel_map();
  expect_equal(map.labels, {'F3', 'F4', 'Counter'}, 'labels of the montage');
  expect_equal(map.sites(1:2), {'Fp1', 'Fp2'}, 'sites stay the device''s');
  vx_set_channel('f4', 'Enabled', false);
  b = first_read();
  expect_equal(b.channels.labels, {'F3', 'Counter'}, 'a montage label names the electrode to disable');
  map = vx_channel_map({});
  expect_equal(map.labels, {'Fp1', 'Counter'}, 'the device''s names again');
  expect_error(@() vx_channel_map({'A'}), 'vexora:mex:invalidArgument');
  expect_error(@() vx_channel_map({'A', 'A'}), 'vexora:mex:invalidArgument');
  expect_error(@() vx_channel_map(7), 'vexora:mex:invalidArgument');
end

function settings_reach_the_device()
  vx_connect('WREN-C40E');
  e = vx_set_channel([3 4], 'Gain', 6, 'Bias', true);
  expect_equal(vx_sim('get', 'channel_gain'), [0 0 3 3 0 0 0 0], 'gain code 3 (x6) on electrodes 3 and 4');
  expect_equal(vx_sim('get', 'channel_bias'), [0 0 1 1 0 0 0 0], 'bias BOTH on electrodes 3 and 4');
  expect_equal([e.gain], [1 1 6 6 1 1 1 1], 'gains as returned');
  expect_equal({e([1 3]).bias}, {'NONE', 'BOTH'}, 'bias names');
  vx_set_channel('all', 'Bias', 'negative');
  expect_equal(vx_sim('get', 'channel_bias'), 3 * ones(1, 8), 'bias on all');
  vx_set_channel('O2', 'Gain', 12, 'Enabled', false);
  expect_equal(vx_sim('get', 'last_channel_gain'), [7 5], 'electrode 8 is the SDK''s channel 7');
  d = vx_device_info();
  expect_equal(d.electrodes(8).enabled, false, 'settings in the device information');
  map = vx_channel_map();
  expect_equal(map.gains(3), 6, 'the map carries the gain');
end

function settings_errors()
  expect_error(@() vx_set_channel(1, 'Enabled', false), 'vexora:state:notConnected');
  vx_connect('TERN-3F1A');
  expect_error(@() vx_set_channel(5, 'Enabled', false), 'vexora:mex:invalidArgument');
  expect_error(@() vx_set_channel(0, 'Enabled', false), 'vexora:mex:invalidArgument');
  err = expect_error(@() vx_set_channel('Cz', 'Enabled', false), 'vexora:mex:invalidArgument');
  expect_true(~isempty(strfind(err.message, 'AF7')), ['the message lists the labels: ' err.message]);
  expect_error(@() vx_set_channel(1, 'Gain', 3), 'vexora:mex:invalidArgument');
  expect_error(@() vx_set_channel(1, 'Bias', 'up'), 'vexora:mex:invalidArgument');
  expect_error(@() vx_set_channel(1, 'Enabled', 2), 'vexora:mex:invalidArgument');
  expect_error(@() vx_set_channel(1), 'vexora:mex:invalidArgument');
  expect_error(@() vx_set_channel(1, 'Gian', 2), 'vexora:mex:invalidArgument');
  vx_start();
  expect_error(@() vx_set_channel(1, 'Enabled', false), 'vexora:state:streaming');
  expect_error(@() vx_set_sample_rate(500), 'vexora:state:streaming');
  vx_load_config();   % allowed while streaming
  vx_stop();
  expect_equal(vx_sim('get', 'config_loads'), 1, 'the configuration was loaded');
end

function rates_are_listed_when_refused()
  vx_connect('KITE-52C7');
  err = expect_error(@() vx_set_sample_rate(500), 'vexora:sdk:wrongValue');
  expect_equal(err.message, 'KITE only supports 250Hz sample rate. KITE-52C7 (KITE) streams at 250 Hz.', 'KITE');
  vx_connect('TERN-3F1A');
  err = expect_error(@() vx_set_sample_rate(300), 'vexora:sdk:wrongValue');
  expect_equal(err.message, 'Wrong sample rate. TERN-3F1A (TERN) streams at 250, 500 Hz.', 'outside the table');
  expect_error(@() vx_set_sample_rate(0), 'vexora:mex:invalidArgument');
  expect_error(@() vx_set_sample_rate('fast'), 'vexora:mex:invalidArgument');
  expect_equal(vx_set_sample_rate(500), 500, 'applied');
  b = first_read();
  expect_equal(b.rate, 500, 'the stream runs at it');
  b = first_read('SampleRate', 250);
  expect_equal(b.rate, 250, 'vx_start sets it too');
end

function expect_full_scale(map, fs, what)
  % The map's full scale per row against the headset's [eeg accel gyro].
  kinds = {'EEG', 'accelerometer', 'gyroscope'};
  for k = 1:3
    rows = strcmp(map.kinds, kinds{k});
    expect_true(isequal(map.full_scale(rows), repmat(fs(k), 1, sum(rows))), ...
                sprintf('%s: %s rows at %g, the map says %s', what, kinds{k}, fs(k), mat2str(map.full_scale(rows))));
    expect_true(any(rows) == ~isnan(fs(k)), sprintf('%s: %s rows exactly where the headset has a range', what, kinds{k}));
  end
  expect_true(isnan(map.full_scale(end)), [what ': the counter has no full scale']);
end

function full_scale_is_the_headsets()
  roster = vx_sim('roster');
  for k = 1:numel(roster)
    vx_connect(roster(k).name);
    expect_full_scale(vx_channel_map(), vx_sim('get', 'full_scale'), roster(k).name);
  end
  vx_connect('LYX-91E4');
  vx_set_channel(1, 'Gain', 12);
  map = vx_channel_map();
  expect_equal(map.full_scale(1:2), [187500 187500], 'the delivered full scale is the same at every gain');
  % Records the toolbox's table does not hold: an unknown model, a sensor the model lacks.
  vx_sim('set', 'model', 9);
  vx_connect('WREN-C40E');
  expect_full_scale(vx_channel_map(), vx_sim('get', 'full_scale'), 'an unknown model code');
  vx_sim('set', 'model', []);
  vx_sim('set', 'has_gyro', 1);
  vx_connect('TERN-3F1A');
  expect_full_scale(vx_channel_map(), vx_sim('get', 'full_scale'), 'a TERN with a gyroscope');
end

function the_model_table_is_the_headsets()
  % Name, sites and rates of every model code (and an unknown one) as the
  % toolbox knows them, against what the simulated headset reports and accepts.
  all_rates = [250 500 1000 2000 4000 8000 16000];
  % Every row of the gateway's table, and a code beyond it, which the last
  % row answers.
  models = vx_core_mex('device_models');
  expect_true(numel(models) >= 2, 'the gateway lists its models');
  for code = [0:numel(models) - 2, numel(models) + 2]
    vx_sim('roster', struct('model', code));
    d = vx_connect();
    what = sprintf('model %d', code);
    expect_equal(d.model_code, code, [what ': the code']);
    if code < numel(models) - 1
      % The SDK reports no sites; the simulation places an unknown model's
      % electrodes as its widest model's, the toolbox names them E1, E2, ...
      expect_equal(strjoin({d.electrodes.site}, ' '), vx_sim('get', 'electrode_sites'), [what ': sites']);
      expect_equal(d.model, strtok(d.name, '-'), [what ': the name, as the simulated headset calls itself']);
      expect_equal(d.model, models(code + 1).name, [what ': the name of its row']);
    else
      expect_equal(d.electrodes(end).site, sprintf('E%d', d.electrode_count), [what ': sites']);
    end
    accepted = false(size(all_rates));
    for r = 1:numel(all_rates)
      try
        vx_set_sample_rate(all_rates(r));
        accepted(r) = true;
      catch err
        expect_equal(err.identifier, 'vexora:sdk:wrongValue', [what ': a refused rate']);
        % Refused by the gateway's model table, naming the highest rate the
        % toolbox knows: a limit raised in that table alone reaches the
        % simulated headset, whose own refusal reads otherwise.
        limit = regexp(err.message, ['^' d.model ' (?:supports sample rates up to (\d+)Hz|only supports (\d+)Hz ' ...
                       'sample rate)\.'], 'tokens', 'once');
        expect_true(~isempty(limit) && str2double(strjoin(limit, '')) == max(d.rates), ...
                    sprintf('%s: %d Hz refused by the gateway''s limit of %d Hz: %s', what, all_rates(r), ...
                            max(d.rates), err.message));
      end
    end
    expect_equal(d.rates, all_rates(accepted), [what ': the rates it streams at']);
  end
end

function refused_settings_change_nothing()
  % Each call is refused before any setting reaches the headset: the
  % device's settings, the SDK's log and the toolbox's map stay as they were.
  vx_connect('WREN-C40E');   % 8 electrodes
  vx_set_channel(2, 'Gain', 4);
  vx_set_channel(7, 'Enabled', false);
  cases = {
    {1 + 2i, 'Gain', 6}
    {[1 2 + 1i], 'Gain', 6}
    {[1 2.5], 'Enabled', false}
    {2.5, 'Gain', 6}
    {[1 0], 'Gain', 6}
    {[1 9], 'Bias', true}
    {[1 NaN], 'Gain', 6}
    {[1 Inf], 'Gain', 6}
    {[], 'Gain', 6}
    {{}, 'Gain', 6}
    {true, 'Gain', 6}
    {int8([1 -1]), 'Gain', 6}
    {{'Fp1', 7}, 'Gain', 6}
    {{'Fp1', 'Nope'}, 'Gain', 6}
    {{'Fp1', {'F3'}}, 'Gain', 6}
    {struct('n', 1), 'Gain', 6}
    {[1 2], 'Gain', 6, 'Bias', 'up'}
    {[1 2], 'Enabled', false, 'Gain', 3}
    {'all', 'Enabled', [true false]}
    {'all', 'Gain', complex(6, 0)}
    {[1 2], 'Gain', 6, 'Colour', 1}
  };
  enabled = vx_sim('get', 'channel_enabled');
  gain = vx_sim('get', 'channel_gain');
  bias = vx_sim('get', 'channel_bias');
  map = vx_channel_map();
  vx_sim('calls');
  for k = 1:numel(cases)
    args = cases{k};
    what = sprintf('case %d (%s)', k, disp_args(args));
    expect_error(@() vx_set_channel(args{:}), 'vexora:mex:invalidArgument');
    expect_equal(vx_sim('get', 'channel_enabled'), enabled, [what ': enabled']);
    expect_equal(vx_sim('get', 'channel_gain'), gain, [what ': gains']);
    expect_equal(vx_sim('get', 'channel_bias'), bias, [what ': bias']);
    calls = vx_sim('calls');
    expect_true(~any(strncmp(calls, 'vx_eeg_manager_set_channel', 26)), [what ': no setter was called']);
    expect_true(isequaln(vx_channel_map(), map), [what ': the map is as it was']);
  end
end

function text = disp_args(args)
  parts = cell(1, numel(args));
  for k = 1:numel(args)
    v = args{k};
    if ischar(v)
      parts{k} = v;
    elseif (isnumeric(v) || islogical(v)) && ~isempty(v)
      parts{k} = mat2str(v);
    else
      parts{k} = class(v);
    end
  end
  text = strjoin(parts, ', ');
end

function settings = toolbox_channel_settings()
  % The toolbox's private table, through a copy of its file on the path.
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  copyfile(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'toolbox', 'private', 'session_channel_settings.m'), folder);
  addpath(folder);
  settings = session_channel_settings();
  rmpath(folder);
end

function channel_settings_are_the_gateways()
  % Every gain and bias of the toolbox's table set through the gateway, which
  % echoes the code and name of its own table; and the gateway accepts no
  % multiplier and no bias code beyond them.
  settings = toolbox_channel_settings();
  vx_connect('WREN-C40E');
  for k = 1:size(settings.gains, 1)
    [multiplier, code, name] = settings.gains{k, :};
    r = vx_core_mex('set_channel_gain', struct('channel_id', 0, 'gain_mode', multiplier));
    expect_equal({r.gain_mode.name, r.gain_mode.value}, {name, code}, sprintf('gain x%d', multiplier));
    e = vx_set_channel(2, 'Gain', multiplier);
    expect_equal(e(2).gain, multiplier, sprintf('x%d through vx_set_channel', multiplier));
  end
  err = expect_error(@() vx_core_mex('set_channel_gain', struct('channel_id', 0, 'gain_mode', 1000)), ...
                     'vexora:mex:invalidArgument');
  listed = regexp(err.message, 'multiplier \(([0-9, ]+)\)', 'tokens', 'once');
  expect_true(~isempty(listed), ['the gateway lists its multipliers: ' err.message]);
  expect_equal(str2num(['[' listed{1} ']']), [settings.gains{:, 1}], 'the gateway''s multipliers are the toolbox''s'); %#ok<ST2NM>
  for k = 1:size(settings.bias, 1)
    [code, name] = settings.bias{k, :};
    r = vx_core_mex('set_channel_bias', struct('channel_id', 0, 'polarity', code));
    expect_equal({r.polarity.name, r.polarity.value}, {name, code}, ['bias ' name]);
    e = vx_set_channel(2, 'Bias', lower(name));
    expect_equal(e(2).bias, name, ['bias ' name ' through vx_set_channel']);
  end
  expect_error(@() vx_core_mex('set_channel_bias', struct('channel_id', 0, 'polarity', size(settings.bias, 1))), ...
               'vexora:mex:invalidArgument');
  d = vx_connect('WREN-C40E');
  expect_equal({d.electrodes(1).gain, d.electrodes(1).bias}, {settings.gains{1, 1}, settings.bias{1, 2}}, ...
               'a connect restores the first rows');
  expect_equal([vx_sim('get', 'channel_gain'), vx_sim('get', 'channel_bias')], ...
               [repmat(settings.gains{1, 2}, 1, 8), repmat(settings.bias{1, 1}, 1, 8)], 'and so does the headset');
end

function the_guides_table_of_models_is_the_gateways()
  % The guide's table of models, row by row, against the gateway's table.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  guide = fileread(fullfile(root, 'docs', 'toolbox.md'));
  rows = regexp(guide, '(?m)^\| ([A-Z0-9]+) \| ([^|]+) \| ([^|]+) \| ([^|]+) \| ([^|]+) \| ([\d.]+) ms \|$', 'tokens');
  models = vx_core_mex('device_models');
  expect_equal(numel(rows), numel(models) - 1, 'one row per known model');
  units = {'uV', 'g', 'deg/s'};
  sensors = {'accelerometer', 'gyroscope'};
  for k = 1:min(numel(rows), numel(models) - 1)
    [name, sites, motion, scale, rates, latency] = rows{k}{:};
    m = models(k);
    what = ['the guide''s row of ' m.name];
    expect_equal(name, m.name, [what ': name']);
    sites = strtrim(regexprep(regexprep(sites, '^\d+: ', ''), ' \(bipolar\)', ''));
    expect_equal(sites, strjoin(m.sites, ' '), [what ': sites']);
    has = ~isnan(m.full_scale);
    listed = sensors(has(2:3));
    if isempty(listed)
      listed = {'none'};
    end
    expect_equal(strtrim(motion), strjoin(listed, ', '), [what ': motion sensors']);
    parts = arrayfun(@(v, u) sprintf('%g %s', v, u{1}), m.full_scale(has), units(has), 'UniformOutput', false);
    expect_equal(strtrim(scale), strjoin(parts, ', '), [what ': full scale']);
    if numel(m.rates_hz) > 2
      documented = sprintf('%d to %d', m.rates_hz(1), m.rates_hz(end));
    else
      documented = strjoin(arrayfun(@(r) sprintf('%d', r), m.rates_hz, 'UniformOutput', false), ', ');
    end
    expect_equal(strtrim(rates), documented, [what ': rates']);
    expect_equal(str2double(latency), m.link_latency_ms, [what ': link latency']);
  end
end

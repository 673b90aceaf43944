function tests = test_device()
% TEST_DEVICE  connect, device information, channel settings and sample rate
%   against the simulated headsets, as a MATLAB user meets them.
  tests = {@connects_to_each_scanned_device_and_reads_it, @rates_follow_each_models_limits, ...
           @connect_reports_a_failed_link_without_claiming_success, @connect_failures_are_errors, ...
           @information_needs_a_device, @channel_settings_reach_the_device, ...
           @settings_wait_for_the_stream_to_stop};
end

function found = scanned_devices()
  vx_sim('set', 'connect_delay_ms', 10);
  result = vx_core_mex('scan');
  found = result.devices;
  expect_true(numel(found) >= 6, 'a device per model in range');
end

function r = connect_to(name)
  r = vx_core_mex('connect', struct('device_name', name));
end

function connects_to_each_scanned_device_and_reads_it()
  found = scanned_devices();
  for k = 1:numel(found)
    name = found(k).name;
    r = connect_to(name);
    expect_equal(fieldnames(r)', {'connected', 'device_features', 'device_info', 'device_name', ...
                                  'incompatible_stream', 'message', 'status', 'status_name'}, 'connect fields');
    expect_equal(r.connected, true, [name ' connected']);
    expect_equal(r.device_name, name, 'device name');
    expect_equal(r.status, 0, 'status');
    expect_equal(r.status_name, 'success', 'status name');
    expect_equal(r.message, 'Connected successfully.', 'message');
    expect_equal(r.incompatible_stream, false, 'incompatible stream');

    % The headsets are named after their model.
    info = vx_core_mex('get_device_info');
    model = info.device_info.device_model;
    expect_true(strncmp(name, [model.name '-'], numel(model.name) + 1), [name ' is a ' model.name]);
    expect_equal(info.device_info, r.device_info, [name ' information']);
    v = info.device_info.firmware_version;
    expect_equal(v.text, sprintf('%d.%d.%d', v.major, v.minor, v.patch), 'firmware text');
    expect_true(info.device_info.sample_per_packet >= 1, 'samples per packet');

    features = vx_core_mex('get_device_features');
    expect_equal(features.device_features, r.device_features, [name ' features']);
    expect_true(features.device_features.electrode_count >= 1, 'electrodes');

    battery = vx_core_mex('get_battery_info');
    expect_equal(fieldnames(battery.battery_info)', {'is_charger_connected', 'is_charging', 'level'}, ...
                 'battery fields');
    expect_true(battery.battery_info.level >= 0 && battery.battery_info.level <= 100, 'battery level');
  end
end

function rates_follow_each_models_limits()
  limits = struct('TERN', 500, 'KITE', 250, 'ROOK', 250, 'LYX', 16000, 'WREN1', 500, 'WREN', 500);
  rates = [250 500 1000 2000 4000 8000 16000];
  found = scanned_devices();
  for k = 1:numel(found)
    r = connect_to(found(k).name);
    model = r.device_info.device_model.name;
    highest = limits.(model);
    for hz = rates
      payload = struct('rate_hz', hz);
      if hz <= highest
        applied = vx_core_mex('set_sample_rate', payload);
        expect_equal(applied, struct('sample_rate_hz', hz), sprintf('%s at %d Hz', model, hz));
      elseif highest == 250
        expect_error(@() vx_core_mex('set_sample_rate', payload), 'vexora:sdk:wrongValue', ...
                     [model ' only supports 250Hz sample rate.']);
      else
        expect_error(@() vx_core_mex('set_sample_rate', payload), 'vexora:sdk:wrongValue', ...
                     [model ' supports sample rates up to 500Hz.']);
      end
    end
    % Outside the rate table whatever the model; below 1 before the device is asked.
    expect_error(@() vx_core_mex('set_sample_rate', struct('rate_hz', 300)), 'vexora:sdk:wrongValue', ...
                 gateway_text('wrong_rate'));
    expect_error(@() vx_core_mex('set_sample_rate', struct('rate_hz', 0.9)), 'vexora:mex:invalidArgument', ...
                 '"rate_hz" must be positive.');
    expect_equal(vx_core_mex('set_sample_rate', struct('rate_hz', 250.9)), struct('sample_rate_hz', 250), ...
                 'truncated rate');
  end
end

function connect_reports_a_failed_link_without_claiming_success()
  found = scanned_devices();
  vx_sim('set', 'connect_result', 0);
  r = connect_to(found(1).name);
  expect_equal(r.connected, false, 'connected');
  expect_equal(r.status, 0, 'status');
  expect_equal(r.status_name, 'connect_failed', 'status name');
  expect_equal(r.message, 'The device reported that the connection failed.', 'message');
  expect_equal(r.device_info, [], 'device info');
  expect_equal(r.device_features, [], 'device features');
  s = vx_core_mex('status');
  expect_equal(s.manager_present, false, 'manager after a failed link');
end

function connect_failures_are_errors()
  found = scanned_devices();
  expect_error(@() vx_core_mex('connect', struct()), 'vexora:mex:invalidArgument', ...
               '"device_name" must be a non-empty string.');
  expect_error(@() connect_to('NOBODY-0000'), 'vexora:sdk:noDevicesFound', ...
               'vx_eeg_manager_connect failed with status VX_ERROR_NO_DEVICES_FOUND.');
  vx_sim('fault', 'vx_eeg_manager_connect', 'throw', 'adapter busy');
  expect_error(@() connect_to(found(1).name), 'vexora:sdk:nativeException', ...
               'vx_eeg_manager_connect threw native exception: adapter busy');
  s = vx_core_mex('status');
  expect_equal(s.manager_present, false, 'manager after a failed connect');
end

function information_needs_a_device()
  commands = {'get_device_info', 'get_device_features', 'get_battery_info', 'load_config'};
  for k = 1:numel(commands)
    expect_error(@() vx_core_mex(commands{k}), 'vexora:state:notConnected', ...
                 gateway_text('no_manager'));
  end
  found = scanned_devices();
  connect_to(found(1).name);
  vx_core_mex('disconnect');
  expect_error(@() vx_core_mex('get_device_info'), 'vexora:state:notConnected', ...
               gateway_text('no_manager'));
end

function channel_settings_reach_the_device()
  found = scanned_devices();
  connect_to(found(1).name);
  r = vx_core_mex('set_channel_enabled', struct('channel_id', 40, 'enabled', false));
  expect_equal(r, struct('channel_id', 40, 'enabled', false), 'enabled result');
  expect_equal(vx_sim('get', 'last_channel_enabled'), [40 0], 'enabled as the SDK saw it');
  expect_error(@() vx_core_mex('set_channel_enabled', struct('channel_id', 65536, 'enabled', true)), ...
               'vexora:mex:invalidArgument', 'Invalid channel number.');
  expect_error(@() vx_core_mex('set_channel_bias', struct('channel_id', -1, 'polarity', 1)), ...
               'vexora:mex:invalidArgument', 'Invalid channel number.');

  r = vx_core_mex('set_channel_gain', struct('channel_id', 3, 'gain_mode', 3));
  expect_equal(r.gain_mode, struct('name', 'X6', 'value', 3), 'gain code 3');
  r = vx_core_mex('set_channel_gain', struct('channel_id', 3, 'gain_mode', 12));
  expect_equal(r.gain_mode.name, 'X12', 'gain multiplier 12');
  expect_error(@() vx_core_mex('set_channel_gain', struct('channel_id', 34, 'gain_mode', 1)), ...
               'vexora:mex:invalidArgument', 'Invalid channel number.');

  r = vx_core_mex('set_channel_bias', struct('channel_id', 2, 'polarity', true));
  expect_equal(r.polarity, struct('name', 'BOTH', 'value', 1), 'bias true');
  expect_equal(vx_sim('get', 'last_channel_bias'), [2 1], 'bias as the SDK saw it');
  expect_error(@() vx_core_mex('set_channel_bias', struct('channel_id', 2, 'polarity', 'a')), ...
               'vexora:mex:invalidArgument', '"polarity" must be numeric.');

  expect_equal(vx_core_mex('load_config'), struct('loaded', true), 'load_config');
end

function settings_wait_for_the_stream_to_stop()
  found = scanned_devices();
  connect_to(found(1).name);
  vx_sim('force_streaming', true);
  expect_error(@() vx_core_mex('set_sample_rate', struct()), 'vexora:state:streaming', ...
               gateway_text('rate_while_streaming'));
  expect_error(@() vx_core_mex('set_channel_gain', struct()), 'vexora:state:streaming', ...
               'Cannot change channel gain while streaming.');
  expect_equal(vx_core_mex('load_config'), struct('loaded', true), 'load_config while streaming');
end

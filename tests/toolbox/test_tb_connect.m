function tests = test_tb_connect()
% TEST_TB_CONNECT  Finding and connecting to a headset through the toolbox.
  tests = {@scan_lists_the_roster, @connects_by_name_address_or_first_found, ...
           @unknown_targets_name_what_is_in_range, @a_failed_link_is_an_error, ...
           @sdk_faults_reach_the_caller, @bad_arguments_are_errors, @disconnect_and_close_release, ...
           @status_reports_the_connection, @a_target_not_in_range_keeps_the_connection, ...
           @bad_labels_keep_the_connection, @labels_that_do_not_fit_leave_no_half_state};
end

function scan_lists_the_roster()
  devices = vx_scan();
  roster = vx_sim('roster');
  expect_equal(size(devices), [numel(roster), 1], 'one element per headset in range');
  expect_equal({devices.name}, {roster.name}, 'names');
  expect_equal({devices.mac_address}, {roster.mac_address}, 'addresses');
  printed = evalc('vx_scan()');
  expect_true(~isempty(strfind(printed, 'WREN-C40E')), 'the printed list names the devices');
  vx_sim('roster', []);
  expect_equal(numel(vx_scan()), 0, 'an empty range is no error');
end

function connects_by_name_address_or_first_found()
  d = vx_connect('ROOK-08D3');
  expect_equal(d.name, 'ROOK-08D3', 'by name');
  expect_equal(d.mac_address, 'C4:7D:2E:12:08:D3', 'address of the name');
  expect_equal(d.model, 'ROOK', 'model');
  expect_equal(vx_sim('get', 'connected_device'), 'ROOK-08D3', 'the SDK connected it');
  d = vx_connect('c4:7d:2e:15:c4:71');
  expect_equal(d.name, 'WREN-C471', 'by address in any letter case');
  expect_equal(vx_sim('get', 'connected_device'), 'WREN-C471', 'the SDK connected the address''s device');
  d = vx_connect();
  expect_equal(d.name, 'TERN-3F1A', 'the first device found');
  expect_equal(d.electrode_count, 4, 'electrodes');
  expect_equal(d.rates, [250 500], 'rates the model allows');
  expect_equal(d.firmware_version, '3.6.1', 'firmware text');
  expect_equal(d.battery_level, 87, 'battery');
  expect_equal(d.info, vx_getfield(vx_core_mex('get_device_info'), 'device_info'), 'the gateway''s record unchanged');
end

function unknown_targets_name_what_is_in_range()
  err = expect_error(@() vx_connect('NOBODY-0000'), 'vexora:sdk:noDevicesFound');
  expect_true(~isempty(strfind(err.message, 'NOBODY-0000')) && ~isempty(strfind(err.message, 'KITE-52C7')), ...
              ['the message names the target and what is in range: ' err.message]);
  expect_error(@() vx_connect('00:11:22:33:44:55'), 'vexora:sdk:noDevicesFound');
  vx_sim('roster', []);
  expect_error(@() vx_connect(), 'vexora:sdk:noDevicesFound', 'No headset in range.');
  s = vx_status();
  expect_equal(s.connected, false, 'nothing connected');
end

function a_failed_link_is_an_error()
  vx_sim('set', 'connect_result', 0);
  err = expect_error(@() vx_connect('KITE-52C7'), 'vexora:sdk:connectFailed');
  expect_equal(err.message, 'Could not connect to KITE-52C7: The device reported that the connection failed.', ...
               'message');
  expect_error(@() vx_device_info(), 'vexora:state:notConnected');
end

function sdk_faults_reach_the_caller()
  % The gateway's sentence (with the SDK's status name, for support) without
  % the host's prefix, then what to do in plain words.
  cases = {
  % fault (function, kind, value)                      call                                     identifier                         sentence                                                           what to do
    {'vx_core_scan', 'status', 4},                     @() vx_scan(),                           'vexora:sdk:bluetoothNotEnabled',  'vx_core_scan failed with status VX_ERROR_BLUETOOTH_DISABLED.',    'switch it on'
    {'vx_core_scan', 'status', 4},                     @() vx_connect(),                        'vexora:sdk:bluetoothNotEnabled',  'vx_core_scan failed with status VX_ERROR_BLUETOOTH_DISABLED.',    'switch it on'
    {'vx_eeg_manager_connect', 'status', 1},           @() vx_connect('TERN-3F1A'),             'vexora:sdk:connection',           'vx_eeg_manager_connect failed with status VX_ERROR_CONNECTION.',  'out of range or busy'
    {},                                                @() streaming_rate_change(),             'vexora:state:streaming',          gateway_text('rate_while_streaming'),                      'vx_stop first'
    {'vx_eeg_manager_connect', 'throw', 'adapter busy'}, @() vx_connect('TERN-3F1A'),           'vexora:sdk:nativeException',      'vx_eeg_manager_connect threw native exception: adapter busy',     ''
  };
  for k = 1:size(cases, 1)
    [fault, call, identifier, sentence, remedy] = cases{k, :};
    vx_close();
    vx_sim('clear_faults');
    if ~isempty(fault)
      vx_sim('fault', fault{:});
    end
    err = expect_error(call, identifier);
    expect_true(strncmp(err.message, sentence, numel(sentence)), sprintf('the gateway''s sentence first: "%s"', err.message));
    rest = err.message(numel(sentence) + 1:end);
    if isempty(remedy)
      expect_true(isempty(rest), ['nothing added where the sentence says it all: ' err.message]);
    else
      expect_true(~isempty(strfind(rest, remedy)), sprintf('then what to do ("%s"): "%s"', remedy, err.message));
    end
  end
end

function streaming_rate_change()
  vx_connect('LYX-91E4');
  vx_start();
  cleanup = onCleanup(@() vx_stop());
  vx_set_sample_rate(250);
end

function bad_arguments_are_errors()
  expect_error(@() vx_connect(42), 'vexora:mex:invalidArgument');
  err = expect_error(@() vx_connect('TERN-3F1A', 'Lables', {}), 'vexora:mex:invalidArgument');
  expect_true(~isempty(strfind(err.message, 'Lables')) && ~isempty(strfind(err.message, 'Labels')), ...
              ['a misspelt option is named with the accepted ones: ' err.message]);
  expect_error(@() vx_connect('TERN-3F1A', 'Labels'), 'vexora:mex:invalidArgument');
  expect_error(@() vx_connect('TERN-3F1A', 'Labels', {'a', 'b'}), 'vexora:mex:invalidArgument');
end

function disconnect_and_close_release()
  vx_connect('WREN1-6B25');
  vx_start();
  pause(0.3);
  r = vx_disconnect();
  expect_equal(r.was_connected, true, 'was connected');
  expect_equal(r.was_streaming, true, 'was streaming');
  expect_true(r.discarded_chunks > 0, 'unread packets are counted');
  expect_error(@() vx_read(), 'vexora:state:notConnected', gateway_text('not_connected'));
  r = vx_disconnect();
  expect_equal(r.was_connected, false, 'a second disconnect does nothing');
  vx_connect('WREN1-6B25');
  expect_true(mislocked('vx_core_mex'), 'the gateway is locked while connected');
  vx_close();
  expect_true(~mislocked('vx_core_mex'), 'vx_close unlocks the gateway');
  vx_close();
  s = vx_status();
  expect_equal([s.core_initialized, s.connected, s.streaming], false(1, 3), 'everything released');
end

function status_reports_the_connection()
  s = vx_status();
  expect_equal(s.device, '', 'no device');
  expect_equal(s.rate, [], 'no rate');
  vx_connect('TERN-3F1A');
  vx_set_sample_rate(500);
  s = vx_status();
  expect_equal(s.device, 'TERN-3F1A', 'device');
  expect_equal(s.rate, 500, 'rate');
  expect_equal(s.mex_file, which('vx_core_mex'), 'the MEX file in use');
  printed = evalc('vx_status()');
  expect_true(~isempty(strfind(printed, 'TERN-3F1A')), 'the summary names the device');
end

% Connected to WREN-C40E with a montage, a setting and a running stream: the
% state the refused connects below must leave as it is.
function expect_kept = connected_state()
  labels = {'L1', 'L2', 'L3', 'L4', 'L5', 'L6', 'L7', 'L8'};
  vx_connect('WREN-C40E', 'Labels', labels);
  vx_set_channel(3, 'Gain', 6);
  vx_start();
  map = vx_channel_map();
  expect_kept = @(what) check_kept(map, what);
end

function check_kept(map, what)
  s = vx_status();
  expect_equal([s.connected, s.streaming], [true true], [what ': still connected and streaming']);
  expect_equal(s.device, 'WREN-C40E', [what ': the same headset']);
  expect_equal(vx_sim('get', 'connected_device'), 'WREN-C40E', [what ': the SDK''s link']);
  expect_equal(vx_sim('get', 'live_managers'), 1, [what ': no manager made']);
  expect_equal(vx_sim('get', 'channel_gain'), [0 0 3 0 0 0 0 0], [what ': settings']);
  expect_true(isequaln(vx_channel_map(), map), [what ': the map and its labels']);
  b = vx_read(1);
  expect_true(size(b.data, 2) > 0 && isequaln(b.channels, map), [what ': the stream reads on']);
end

function a_target_not_in_range_keeps_the_connection()
  expect_kept = connected_state();
  vx_sim('calls');
  for target = {'NOBODY-0000', 'wren-c471', '00:11:22:33:44:55'}
    err = expect_error(@() vx_connect(target{1}), 'vexora:sdk:noDevicesFound');
    expect_true(~isempty(strfind(err.message, target{1})) && ~isempty(strfind(err.message, 'WREN-C471')), ...
                ['the message names the target and what is in range: ' err.message]);
    expect_true(~any(strcmp(vx_sim('calls'), 'vx_eeg_manager_connect')), [target{1} ': no connect was made']);
    expect_kept(target{1});
  end
  vx_stop();
end

function bad_labels_keep_the_connection()
  % Eight labels for ROOK-08D3's eight electrodes, one of them bad in form.
  good = {'F3', 'F4', 'C3', 'C4', 'P3', 'P4', 'O1', 'O2'};
  bad = {'ABCDEFGHIJKLM', '', ' F3', 'F3 ', ['F' char(9)], ['mu' char(181)], ['F' char([195 169])], ...
         'f4', 'AccX', 'counter', 7, {'F3'}};
  expect_kept = connected_state();
  for k = 1:numel(bad)
    labels = good;
    labels{1} = bad{k};
    what = sprintf('bad label %d', k);
    expect_error(@() vx_connect('ROOK-08D3', 'Labels', labels), 'vexora:mex:invalidArgument');
    expect_kept([what ' to vx_connect']);
    expect_error(@() vx_channel_map(labels), 'vexora:mex:invalidArgument');
    expect_kept([what ' to vx_channel_map']);
  end
  expect_error(@() vx_connect('ROOK-08D3', 'Labels', 'F3'), 'vexora:mex:invalidArgument');
  expect_kept('labels that are not a cell');
  vx_stop();
  d = vx_connect('ROOK-08D3', 'Labels', [{'ABCDEFGHIJKL'}, good(2:7), {'O2 ref'}]);
  expect_equal({d.electrodes([1 8]).label}, {'ABCDEFGHIJKL', 'O2 ref'}, '12 characters and inner spaces are taken');
end

function labels_that_do_not_fit_leave_no_half_state()
  four = {'A1', 'A2', 'A3', 'A4'};
  expect_kept = connected_state();
  vx_sim('calls');
  err = expect_error(@() vx_connect('WREN-C40E', 'Labels', four), 'vexora:mex:invalidArgument');
  expect_true(~isempty(strfind(err.message, '8')), ['the message gives the count: ' err.message]);
  expect_true(~any(strcmp(vx_sim('calls'), 'vx_eeg_manager_connect')), 'the connected headset''s count is known');
  expect_kept('four labels for the connected eight-electrode headset');
  vx_stop();
  % Another headset's count is known only once it is connected: refused then,
  % and let go again rather than kept half set up.
  expect_error(@() vx_connect('ROOK-08D3', 'Labels', four), 'vexora:mex:invalidArgument');
  s = vx_status();
  expect_equal(s.connected, false, 'nothing connected after the refusal');
  expect_true(isempty(vx_sim('get', 'connected_device')), 'the SDK''s link is down');
  expect_error(@() vx_channel_map(), 'vexora:state:notConnected');
  d = vx_connect('TERN-3F1A', 'Labels', four);
  expect_equal({d.electrodes.label}, four, 'the same labels fit a four-electrode headset');
end

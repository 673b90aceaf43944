function tests = test_fault_matrix()
% TEST_FAULT_MATRIX  SDK faults met through the built MEX files, one group of rows per command group.
%   Each row makes one SDK function misbehave (vx_sim('fault', ...)), brings
%   the gateway to the state the row names, runs the command that reaches the
%   function and checks the error MATLAB sees (or the success where the
%   gateway swallows the fault), the gateway's status and the simulated SDK's
%   own view afterwards. Then, with the fault cleared, the gateway must
%   connect, stream and read again with the sample counter running on.
  tests = {@core_lifecycle_faults, @connect_faults, @teardown_faults, @device_info_faults, ...
           @channel_and_rate_faults, @stream_faults, @chunk_callback_faults, @annotation_faults};
end

function core_lifecycle_faults()
  run_rows([ ...
    fault_row('vx_core_init', {'status', 3}, '', 'init', 'vexora:sdk:incompatibleVersion', ...
              'vx_core_init failed with status VX_INIT_ERROR_INCOMPATIBLE_VERSION.', untouched()), ...
    fault_row('vx_core_get_version', {'null'}, '', 'init', 'vexora:mex:runtimeError', ...
              'vx_core_get_version returned null.', core_only()), ...
    fault_row('vx_core_scan', {'throw', 'radio jammed'}, '', 'scan', 'vexora:sdk:nativeException', ...
              'vx_core_scan threw native exception: radio jammed', untouched()), ...
    fault_row('vx_core_close', {'throw_other'}, 'init', 'close', '', '', core_left_open())]);
end

function connect_faults()
  run_rows([ ...
    fault_row('vx_eeg_manager_connect', {'status', 1}, '', 'connect', 'vexora:sdk:connection', ...
              'vx_eeg_manager_connect failed with status VX_ERROR_CONNECTION.', core_only()), ...
    fault_row('vx_eeg_manager_new', {'null'}, 'streaming', 'connect', 'vexora:mex:runtimeError', ...
              'vx_eeg_manager_new returned null.', core_only()), ...
    fault_row('vx_eeg_manager_connect', {'throw', 'radio jammed'}, '', 'connect', 'vexora:sdk:nativeException', ...
              'vx_eeg_manager_connect threw native exception: radio jammed', core_only()), ...
    fault_row('vx_eeg_manager_set_callback_disconnect', {'throw_other'}, '', 'connect', '', '', connected())]);
end

function teardown_faults()
  % A free that fails leaks the manager in the SDK; the gateway lets go of it.
  leaked = view_of(false, true, false, false, 1, 1, 0, 0);
  run_rows([ ...
    fault_row('vx_eeg_manager_stop_stream', {'status', 200}, 'streaming', 'disconnect', '', '', core_only()), ...
    fault_row('vx_eeg_manager_free', {'throw', 'radio jammed'}, 'streaming', 'disconnect', '', '', leaked), ...
    with_checks(fault_row('vx_eeg_manager_is_streaming', {'throw_other'}, 'streaming', 'disconnect', '', '', ...
                          core_only()), {'was_streaming', false; 'was_connected', true})]);
end

function device_info_faults()
  run_rows([ ...
    with_checks(fault_row('vx_core_device_features_electrode_count', {'status', 200}, 'connected', ...
                          'get_device_features', '', '', connected()), {'device_features.electrode_count', 200}), ...
    fault_row('vx_eeg_manager_get_device_info', {'null'}, 'connected', 'get_device_info', ...
              'vexora:mex:runtimeError', 'vx_eeg_manager_get_device_info returned null.', connected()), ...
    fault_row('vx_eeg_manager_get_battery_info', {'throw', 'radio jammed'}, 'connected', 'get_battery_info', ...
              'vexora:sdk:nativeException', 'vx_eeg_manager_get_battery_info threw native exception: radio jammed', ...
              connected()), ...
    fault_row('vx_core_device_features_has_accel', {'throw_other'}, 'connected', 'get_device_features', ...
              'vexora:mex:runtimeError', 'Unknown native exception.', connected())]);
end

function channel_and_rate_faults()
  run_rows([ ...
    fault_row('vx_eeg_manager_load_config', {'status', 200}, 'connected', 'load_config', 'vexora:sdk:error', ...
              'vx_eeg_manager_load_config failed with status VX_ERROR_UNKNOWN.', connected()), ...
    fault_row('vx_eeg_manager_set_data_stream_rate', {'status', 3}, 'connected', 'set_sample_rate', ...
              'vexora:sdk:wrongValue', 'vx_eeg_manager_set_data_stream_rate failed with status VX_ERROR_WRONG_VALUE.', ...
              connected()), ...
    fault_row('vx_eeg_manager_get_device_info', {'null'}, 'connected', 'set_sample_rate', ...
              'vexora:mex:runtimeError', 'vx_eeg_manager_get_device_info returned null.', connected()), ...
    fault_row('vx_eeg_manager_set_channel_gain', {'throw', 'radio jammed'}, 'connected', 'set_channel_gain', ...
              'vexora:mex:runtimeError', 'radio jammed', connected()), ...
    fault_row('vx_multiplier_to_gain_mode', {'throw_other'}, 'connected', 'set_channel_gain', ...
              'vexora:mex:runtimeError', 'Unknown native exception.', connected())]);
end

function stream_faults()
  % A refused start leaves the callback registered; a refused stop leaves the stream running.
  registered = view_of(true, true, true, false, 1, 1, 1, 0);
  run_rows([ ...
    fault_row('vx_eeg_manager_start_stream', {'status', 1}, 'connected', 'start_stream', 'vexora:sdk:connection', ...
              'vx_eeg_manager_start_stream failed with status VX_ERROR_CONNECTION.', registered), ...
    fault_row('vx_eeg_manager_stop_stream', {'throw', 'radio jammed'}, 'streaming', 'stop_stream', ...
              'vexora:sdk:nativeException', 'vx_eeg_manager_stop_stream threw native exception: radio jammed', ...
              streaming()), ...
    fault_row('vx_eeg_manager_set_callback_chunk', {'throw_other'}, 'connected', 'start_stream', ...
              'vexora:sdk:nativeException', 'vx_eeg_manager_set_callback_chunk threw an unknown native exception.', ...
              connected()), ...
    with_checks(fault_row('vx_eeg_manager_is_streaming', {'throw_other'}, 'streaming', 'is_streaming', '', '', ...
                          streaming()), {'streaming', false})]);
end

function chunk_callback_faults()
  % Chunks the callback cannot describe are counted as dropped, never queued.
  r = with_checks(fault_row('vx_eeg_manager_get_stream_channel_data_types', {'status', 3}, 'streaming', ...
                            'read_chunk', '', '', streaming()), ...
                  {'meta.available', false; 'meta.dropped_chunks', @(n) n >= 2});
  r.deliveries = 3;
  run_rows(r);
end

function annotation_faults()
  run_rows([ ...
    fault_row('vx_eeg_manager_get_annotations', {'status', 3}, 'connected', 'get_annotations', ...
              'vexora:sdk:wrongValue', 'vx_eeg_manager_get_annotations failed with status VX_ERROR_WRONG_VALUE.', ...
              connected()), ...
    fault_row('vx_eeg_manager_clear_annotations', {'status', 200}, 'connected', 'clear_annotations', ...
              'vexora:sdk:error', 'vx_eeg_manager_clear_annotations failed with status VX_ERROR_UNKNOWN.', ...
              connected()), ...
    fault_row('vx_eeg_manager_annotate', {'throw', 'radio jammed'}, 'connected', 'annotate', ...
              'vexora:sdk:nativeException', 'vx_eeg_manager_annotate threw native exception: radio jammed', ...
              connected())]);
end

% ---- rows ----

function r = fault_row(fn, fault, before, command, identifier, message, after)
% One row: FAULT (the arguments of vx_sim('fault', FN, ...)) on FN, the gateway
% brought to BEFORE ('', 'init', 'connected' or 'streaming'), then COMMAND;
% IDENTIFIER and MESSAGE of the error ('' for success), the view AFTER.
  r.fn = fn;
  r.fault = fault;
  r.before = before;
  r.command = command;
  r.identifier = identifier;
  r.message = message;
  r.after = after;
  r.checks = cell(0, 2);
  r.deliveries = 0;
end

function r = with_checks(r, checks)
% CHECKS: rows of {field path of the result, expected value or predicate}.
  r.checks = checks;
end

function v = view_of(connected, core_initialized, manager_present, streaming, core_open, live_managers, ...
                     chunk_callback_registered, stream_running)
  v.status = struct('connected', connected, 'core_initialized', core_initialized, ...
                    'manager_present', manager_present, 'streaming', streaming);
  v.sim = struct('core_open', core_open, 'live_managers', live_managers, ...
                 'chunk_callback_registered', chunk_callback_registered, 'stream_running', stream_running);
end

function v = untouched()
  v = view_of(false, false, false, false, 0, 0, [], []);
end

function v = core_only()
  v = view_of(false, true, false, false, 1, 0, [], []);
end

function v = core_left_open()
  v = view_of(false, false, false, false, 1, 0, [], []);
end

function v = connected()
  v = view_of(true, true, true, false, 1, 1, 0, 0);
end

function v = streaming()
  v = view_of(true, true, true, true, 1, 1, 1, 1);
end

% ---- running rows ----

function run_rows(rows)
  for k = 1:numel(rows)
    r = rows(k);
    name = sprintf('%s %s: %sthen %s', r.fn, r.fault{1}, steps_before(r.before), r.command);
    vx_core_mex('close');
    vx_sim('reset');
    try
      run_row(r);
    catch err
      error('fault_matrix:row', '%s: %s', name, err.message);
    end
  end
end

function run_row(r)
  % Quick links and starts, and a packet every 8 ms at 250 Hz.
  quick = {'connect_delay_ms', 0; 'stream_start_delay_ms', 0; 'stream_stop_delay_ms', 0; 'samples_per_packet', 2};
  for q = 1:size(quick, 1)
    vx_sim('set', quick{q, 1}, quick{q, 2});
  end
  bring_up(r.before);
  vx_sim('fault', r.fn, r.fault{:});
  if r.deliveries > 0
    wait_for_deliveries(1);
    vx_core_mex('read_chunk');
    wait_for_deliveries(r.deliveries);
  end
  [result, err] = run_command(r.command);
  if isempty(r.identifier)
    if ~isempty(err)
      error('fault_matrix:failed', 'failed with %s: %s', err.identifier, err.message);
    end
    for c = 1:size(r.checks, 1)
      check_field(result, r.checks{c, 1}, r.checks{c, 2});
    end
  else
    expect_true(~isempty(err), ['an error ' r.identifier]);
    expect_equal(err.identifier, r.identifier, 'identifier');
    expect_equal(regexprep(err.message, '^vx_core_mex: ', ''), r.message, 'message');
  end
  vx_sim('clear_faults');
  expect_view(r.after);
  expect_recovery();
end

function steps = setup_steps(before)
% The commands that bring the gateway to BEFORE, in order.
  all_steps = {'init', 'connect', 'start_stream'};
  levels = {'', 'init', 'connected', 'streaming'};
  steps = all_steps(1:find(strcmp(levels, before)) - 1);
end

function text = steps_before(before)
  steps = setup_steps(before);
  text = '';
  if ~isempty(steps)
    text = [strjoin(steps, '; ') '; '];
  end
end

function bring_up(before)
  steps = setup_steps(before);
  for s = 1:numel(steps)
    run_command_or_fail(steps{s});
  end
end

function [result, err] = run_command(command)
  result = [];
  err = [];
  try
    payload = payload_for(command);
    if isempty(payload)
      result = vx_core_mex(command);
    else
      result = vx_core_mex(command, payload);
    end
  catch caught
    err = caught;
  end
end

function result = run_command_or_fail(command)
  [result, err] = run_command(command);
  if ~isempty(err)
    error('fault_matrix:setup', '%s failed with %s: %s', command, err.identifier, err.message);
  end
end

function payload = payload_for(command)
  switch command
    case 'connect'
      devices = vx_sim('roster');
      payload = struct('device_name', devices(1).name);
    case 'set_channel_gain'
      payload = struct('channel_id', 0, 'gain_mode', 2);
    case 'set_sample_rate'
      payload = struct('rate_hz', 500);
    case 'annotate'
      payload = struct('message', 'mark');
    otherwise
      payload = [];
  end
end

function check_field(result, path, expected)
  value = result;
  parts = strsplit(path, '.');
  for p = 1:numel(parts)
    value = value.(parts{p});
  end
  if isa(expected, 'function_handle')
    expect_true(expected(value), sprintf('%s holds %s', path, mat2str(value)));
  else
    expect_true(isequal(value, expected), sprintf('%s is %s, expected %s', path, mat2str(value), mat2str(expected)));
  end
end

function wait_for_deliveries(count)
  target = vx_sim('get', 'chunks_delivered_total') + count;
  t0 = tic;
  while vx_sim('get', 'chunks_delivered_total') < target
    expect_true(toc(t0) < 5, 'the stream goes on delivering');
    pause(0.002);
  end
end

function expect_view(after)
  % The SDK's threads settle a moment after the call that set them going.
  t0 = tic;
  status = gateway_view();
  sim = sim_view();
  while ~(isequal(status, after.status) && isequal(sim, after.sim)) && toc(t0) < 2
    pause(0.002);
    status = gateway_view();
    sim = sim_view();
  end
  expect_fields(status, after.status, 'status');
  expect_fields(sim, after.sim, 'the simulated SDK');
end

function expect_fields(actual, expected, what)
  names = fieldnames(expected);
  for n = 1:numel(names)
    expect_equal(actual.(names{n}), expected.(names{n}), [what ' ' names{n}]);
  end
end

function v = gateway_view()
  s = vx_core_mex('status');
  v = struct('connected', s.connected, 'core_initialized', s.core_initialized, ...
             'manager_present', s.manager_present, 'streaming', s.streaming);
end

function v = sim_view()
  names = {'core_open', 'live_managers', 'chunk_callback_registered', 'stream_running'};
  v = struct();
  for n = 1:numel(names)
    v.(names{n}) = vx_sim('get', names{n});
  end
end

function expect_recovery()
  % With the fault gone the gateway connects, streams and reads again, and
  % the counter (the last channel) runs on from one read to the next.
  link = run_command_or_fail('connect');
  expect_true(link.connected, 'connected after the fault');
  run_command_or_fail('start_stream');
  counter = [];
  for k = 1:2
    chunk = vx_core_mex('read_chunk', struct('timeout_ms', 2000));
    expect_true(chunk.meta.available, sprintf('read %d after the fault', k));
    expect_equal(chunk.meta.dropped_chunks, 0, 'no drops');
    counter = [counter, chunk.data(end, :)]; %#ok<AGROW>
  end
  expect_equal(counter(1), 0, 'a new stream counts from 0');
  expect_true(all(diff(counter) == 1), 'the sample counter has no gaps');
end

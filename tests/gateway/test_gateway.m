function tests = test_gateway()
% TEST_GATEWAY  The gateway's entry point as MATLAB code meets it.
  tests = {@status_before_anything, @ping_equals_status, @call_without_output_leaves_no_ans, ...
           @argument_errors, @percent_signs_are_echoed_literally, @empty_payload_is_accepted, ...
           @connection_queries_without_device, @sdk_fault_reaches_matlab, @texts_are_taken_whole_or_refused};
end

function status_before_anything()
  s = vx_core_mex('status');
  expect_equal(fieldnames(s)', {'backend', 'backend_variant', 'connected', 'core_initialized', ...
                                'manager_present', 'mode', 'streaming'}, 'status fields');
  expect_equal(s.backend, 'vexora-matlab-api', 'backend');
  expect_equal(s.backend_variant, 'mex', 'backend_variant');
  expect_equal(s.mode, 'persistent', 'mode');
  expect_equal([s.connected, s.core_initialized, s.manager_present, s.streaming], false(1, 4), 'flags');
end

function ping_equals_status()
  expect_true(isequal(vx_core_mex('ping'), vx_core_mex('status')), 'ping and status agree');
end

function call_without_output_leaves_no_ans()
  clear ans;
  vx_core_mex('status');
  expect_true(~exist('ans', 'var'), 'no ans after a call without output');
end

function argument_errors()
  expect_error(@() vx_core_mex(), 'vexora:mex:invalidArgument', 'Expected one or two input arguments.');
  expect_error(@() vx_core_mex('status', [], []), 'vexora:mex:invalidArgument', ...
               'Expected one or two input arguments.');
  expect_error(@() two_outputs(), 'vexora:mex:tooManyOutputs', 'This MEX gateway returns at most one output.');
  expect_error(@() vx_core_mex(5), 'vexora:mex:invalidArgument', 'Command must be a character vector.');
  expect_error(@() vx_core_mex(''), 'vexora:mex:invalidArgument', 'Command must not be empty.');
  expect_error(@() vx_core_mex('status', {1}), 'vexora:mex:invalidArgument', 'Payload must be a struct.');
  expect_error(@() vx_core_mex('Status'), 'vexora:mex:unsupportedCommand', 'Unsupported MEX command: Status.');
end

function two_outputs()
  [a, b] = vx_core_mex('status'); %#ok<ASGLU>
end

function percent_signs_are_echoed_literally()
  expect_error(@() vx_core_mex('100%s %d'), 'vexora:mex:unsupportedCommand', ...
               'Unsupported MEX command: 100%s %d.');
end

function empty_payload_is_accepted()
  s = vx_core_mex('status', []);
  expect_equal(s.mode, 'persistent', 'status with [] payload');
  expect_error(@() vx_core_mex('connect', {}), 'vexora:mex:invalidArgument', ...
               '"device_name" must be a non-empty string.');
end

function connection_queries_without_device()
  c = vx_core_mex('is_connected');
  s = vx_core_mex('is_streaming');
  expect_equal(c, struct('connected', false), 'is_connected');
  expect_equal(s, struct('streaming', false), 'is_streaming');
end

function sdk_fault_reaches_matlab()
  vx_sim('fault', 'vx_core_scan', 'status', 1);
  expect_error(@() vx_core_mex('scan'), 'vexora:sdk:connection', ...
               'vx_core_scan failed with status VX_ERROR_CONNECTION.');
  vx_sim('fault', 'vx_core_scan', 'throw', 'adapter 50% gone');
  expect_error(@() vx_core_mex('scan'), 'vexora:sdk:nativeException', ...
               'vx_core_scan threw native exception: adapter 50% gone');
end

function texts_are_taken_whole_or_refused()
  % A zero character or a second row would silently change the text.
  named = ['TERN-3F1A' char(0) 'junk'];
  expect_error(@() vx_core_mex('connect', struct('device_name', named)), 'vexora:mex:invalidArgument', ...
               'Could not decode field "device_name".');
  expect_error(@() vx_core_mex('connect', struct('device_name', ['TERN'; 'KITE'])), ...
               'vexora:mex:invalidArgument', 'Could not decode field "device_name".');
  expect_error(@() vx_core_mex('annotate', struct('message', ['eyes' char(0) 'closed'])), ...
               'vexora:mex:invalidArgument', 'Could not decode field "message".');
  expect_error(@() vx_core_mex('annotate', struct('message', char(zeros(3, 0)))), ...
               'vexora:mex:invalidArgument', '"message" must be a non-empty string.');
  s = vx_core_mex('status');
  expect_equal(s.manager_present, false, 'no connect was tried');
end

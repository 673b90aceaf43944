function tests = test_lifecycle()
% TEST_LIFECYCLE  init, scan, disconnect, close and clearing the MEX file.
  tests = {@scan_without_init_uses_a_temporary_core, @scan_after_init_keeps_the_core, ...
           @init_reports_the_core_and_locks, @disconnect_without_device, @close_is_idempotent, ...
           @clear_after_close_unloads, @clear_while_initialised_keeps_state, ...
           @leaving_after_init_closes_the_core_once};
end

function scan_without_init_uses_a_temporary_core()
  vx_sim('calls');
  found = vx_core_mex('scan');
  expect_equal(vx_sim('calls'), {'vx_core_init', 'vx_core_scan', 'vx_core_close'}, 'SDK calls');
  expect_true(numel(found.devices) >= 6, 'a device per model in range');
  expect_equal(fieldnames(found.devices)', {'name', 'mac_address'}, 'device fields');
  s = vx_core_mex('status');
  expect_equal(s.core_initialized, false, 'core after scan');
  expect_true(~mislocked('vx_core_mex'), 'not locked after scan');
end

function scan_after_init_keeps_the_core()
  vx_core_mex('init');
  vx_sim('calls');
  vx_core_mex('scan');
  expect_equal(vx_sim('calls'), {'vx_core_scan'}, 'SDK calls');
end

function init_reports_the_core_and_locks()
  r = vx_core_mex('init');
  expect_equal(fieldnames(r)', {'backend', 'backend_variant', 'config', 'core_version', 'mode'}, 'init fields');
  expect_equal(numel(fieldnames(r.config)), 11, 'config fields');
  v = r.core_version;
  expect_equal(v.text, sprintf('%d.%d.%d', v.major, v.minor, v.patch), 'version text');
  expect_true(mislocked('vx_core_mex'), 'locked after init');
  vx_sim('fault', 'vx_core_init', 'status', 3);
  vx_core_mex('close');
  expect_error(@() vx_core_mex('init'), 'vexora:sdk:incompatibleVersion', ...
               'vx_core_init failed with status VX_INIT_ERROR_INCOMPATIBLE_VERSION.');
  s = vx_core_mex('status');
  expect_equal(s.core_initialized, false, 'core after failed init');
end

function disconnect_without_device()
  r = vx_core_mex('disconnect');
  expect_equal(r, struct('disconnected', true, 'drained_chunks', 0, 'was_connected', false, ...
                         'was_streaming', false), 'disconnect result');
end

function close_is_idempotent()
  vx_core_mex('init');
  first = vx_core_mex('close');
  expect_equal(first, struct('closed', true, 'disconnected', false, 'mode', 'persistent', 'stopped', true), ...
               'close result');
  expect_true(~mislocked('vx_core_mex'), 'unlocked after close');
  vx_sim('calls');
  vx_core_mex('close');
  expect_equal(vx_sim('calls'), cell(1, 0), 'second close calls nothing');
end

function clear_after_close_unloads()
  vx_core_mex('init');
  vx_core_mex('close');
  vx_sim('calls');
  clear vx_core_mex;
  expect_equal(vx_sim('calls'), cell(1, 0), 'the exit hook has nothing to release');
  s = vx_core_mex('status');
  expect_equal(s.core_initialized, false, 'fresh after reload');
end

function clear_while_initialised_keeps_state()
  vx_core_mex('init');
  clear vx_core_mex;
  s = vx_core_mex('status');
  expect_equal(s.core_initialized, true, 'a locked MEX file survives clear');
end

function leaving_after_init_closes_the_core_once()
  % A second Octave process, so that leaving it runs the exit hook for real;
  % the simulated SDK mirrors its call log into a file that outlives it.
  log_file = [tempname() '.log'];
  mex_dir = fileparts(which('vx_core_mex'));
  setenv('VXSIM_CALL_LOG', log_file);
  setenv('VX_MEX_DIR', mex_dir);
  [rc, out] = system(['octave-cli --no-gui --norc --no-history --quiet --eval ' ...
                      '"addpath(getenv(''VX_MEX_DIR'')); vx_core_mex(''init'');"']);
  setenv('VXSIM_CALL_LOG', '');
  expect_equal(rc, 0, ['the child Octave ran: ' out]);
  calls = strsplit(strtrim(fileread(log_file)), char(10));
  delete(log_file);
  expect_equal(calls, {'vx_core_init', 'vx_core_get_version', 'vx_core_get_config', 'vx_core_close'}, ...
               'SDK calls of a process that left after init');
end

function vx_sim_smoke()
% VX_SIM_SMOKE  Checks that vx_sim loads in Octave and answers its commands.
%   Run from this folder with the folder of vx_sim.mex on the path; raises an
%   error on the first failed check.
  vx_sim('reset');
  c = vx_sim('calls');
  check(iscell(c) && isequal(size(c), [1 0]), 'calls after reset is a 1-by-0 cell');

  names = vx_sim('properties');
  check(iscell(names) && size(names, 1) == 1 && any(strcmp(names, 'seed')), 'properties lists names in a row');
  check(numel(vx_sim('functions')) == 33, 'functions lists the 33 SDK functions');

  vx_sim('set', 'serial_number', intmax('uint64'));
  s = vx_sim('get', 'serial_number');
  check(isa(s, 'uint64') && s == intmax('uint64'), 'uint64 values keep all their bits');
  vx_sim('set', 'serial_number', []);
  vx_sim('set', 'connect_delay_ms', 25);
  check(vx_sim('get', 'connect_delay_ms') == 25, 'numbers round-trip');
  vx_sim('set', 'config_log_path', repmat('p', 1, 199));
  check(numel(vx_sim('get', 'config_log_path')) == 199, 'texts up to 199 characters');
  check(isequal(vx_sim('get', 'core_version'), [2 7 1]), 'lists come back as rows');

  expect_error(@() vx_sim('set', 'config_log_path', repmat('p', 1, 200)), 'vx_sim:invalidValue');
  expect_error(@() vx_sim('get', 'no_such_property'), 'vx_sim:unknownProperty');
  expect_error(@() vx_sim('set', 'channel_gain', 1), 'vx_sim:readOnly');
  expect_error(@() vx_sim('fault', 'vx_core_close', 'status', 3), 'vx_sim:faultNotApplicable');
  expect_error(@() vx_sim('fault', 'vx_core_nothing', 'null'), 'vx_sim:unknownFunction');
  expect_error(@() vx_sim('fault', 'vx_core_scan', 'sometimes'), 'vx_sim:unknownFaultKind');
  expect_error(@() vx_sim('bogus'), 'vx_sim:unknownCommand');
  expect_error(@() vx_sim('force_connected', true), 'vx_sim:noManager');
  expect_error(@() vx_sim('sample_time', [0 25]), 'vx_sim:noManager');
  expect_error(@() vx_sim('sample_time', 'x'), 'vx_sim:invalidArgument');
  check(vx_sim('get', 'realistic_timing') == 1 && vx_sim('get', 'bunch_packets') == 2, 'realistic timing by default');
  d = vx_sim('get', 'clock_drift_ppm');
  check(abs(d) >= 10 && abs(d) <= 50, 'each device drifts by tens of ppm');
  vx_sim('fault', 'vx_core_scan', 'status', 11);
  vx_sim('fault', 'vx_core_init', 'throw', 'adapter gone');
  vx_sim('fault', 'vx_eeg_manager_new', 'null');
  vx_sim('fault', 'vx_eeg_manager_free', 'throw_other');
  vx_sim('fault', 'vx_core_scan', 'none');
  vx_sim('clear_faults');

  r = vx_sim('roster');
  check(numel(r) >= 6 && isequal(sort(unique([r.model])), 0:5), 'the roster has every model');
  r(1).name = [];
  vx_sim('roster', r(1));
  r2 = vx_sim('roster');
  check(numel(r2) == 1 && isempty(r2(1).name) && ~ischar(r2(1).name), 'a null name comes back as []');
  vx_sim('roster', []);
  check(isempty(vx_sim('roster')), 'an empty roster');

  check(~vx_sim('has_manager') && ~vx_sim('push', [1 2 3]), 'nothing to push to without a manager');
  check(vx_sim('wait_callbacks', 10), 'no callbacks pending');
  vx_sim('reset');
  fprintf('vx_sim smoke: all checks passed\n');
end

function check(condition, what)
  if ~condition
    error('vx_sim_smoke:failed', 'Failed: %s', what);
  end
end

function expect_error(f, identifier)
  try
    f();
  catch err
    check(strcmp(err.identifier, identifier), sprintf('%s raised, not %s', identifier, err.identifier));
    return;
  end
  error('vx_sim_smoke:failed', 'Failed: expected an error %s', identifier);
end

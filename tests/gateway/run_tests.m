function failed = run_tests(mex_dir)
% RUN_TESTS  Run every test_*.m file of this folder against the built MEX files.
%   FAILED = RUN_TESTS(MEX_DIR) adds MEX_DIR (where vx_core_mex and vx_sim are
%   built) to the path, runs each test function that the test files return,
%   prints one line per test and a closing "N passed, N failed" line, and
%   returns the number of failed tests.
%
%   A test file test_NAME.m is a function returning a cell array of handles to
%   its local test functions. Before each test the gateway is closed and the
%   simulated SDK reset, so tests do not depend on each other.
  here = fileparts(mfilename('fullpath'));
  addpath(mex_dir);
  addpath(fullfile(here, '..', 'support'));
  addpath(here);
  [passed, failed] = run_test_files(here, @reset_world);
  reset_world();
  fprintf('%d passed, %d failed\n', passed, failed);
end

function reset_world()
  vx_core_mex('close');
  vx_sim('reset');
end

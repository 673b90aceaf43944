function failed = run_toolbox_tests(mex_dir, suite)
% RUN_TOOLBOX_TESTS  Run the toolbox's tests against the MEX files in MEX_DIR.
%   FAILED = RUN_TOOLBOX_TESTS(MEX_DIR) puts the toolbox and MEX_DIR (where
%   vx_core_mex and vx_sim were built, ahead of the toolbox) on the path,
%   runs each test function that the test_*.m files of this folder return,
%   prints one line per test and a closing "N passed, N failed" line, and
%   returns the number of failed tests. RUN_TOOLBOX_TESTS(MEX_DIR, SUITE)
%   runs those of the subfolder SUITE instead ('display': the live view,
%   which needs a display). Before each test the toolbox closes
%   the gateway and the simulated SDK is reset, so tests do not depend on
%   each other. Warnings that a test provokes on purpose are not printed.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(root, 'toolbox'));
  addpath(mex_dir);   % ahead of the toolbox: its vx_core_mex.m is only help
  addpath(fullfile(root, 'tests', 'support'));
  addpath(here);
  fprintf('vx_core_mex: %s\n', which('vx_core_mex'));
  folder = here;
  if nargin >= 2
    folder = fullfile(here, suite);
    addpath(folder);
  end
  [passed, failed] = run_test_files(folder, @reset_toolbox_world);
  reset_toolbox_world();
  fprintf('%d passed, %d failed\n', passed, failed);
end

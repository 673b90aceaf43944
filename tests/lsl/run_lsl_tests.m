function failed = run_lsl_tests(mex_dir, tools_dir, lsl_matlab_dir, work_dir)
% RUN_LSL_TESTS  Run the tests of the stream on the Lab Streaming Layer.
%   FAILED = RUN_LSL_TESTS(MEX_DIR, TOOLS_DIR, LSL_MATLAB_DIR, WORK_DIR)
%   puts the toolbox, the MEX files of MEX_DIR and liblsl-Matlab (its
%   folder LSL_MATLAB_DIR, with its MEX files and liblsl in bin/) on the
%   path, runs the test functions of this folder's test_*.m files with the
%   programs of TOOLS_DIR (lsl_consumer, lsl_marker_sender) and their files
%   in WORK_DIR, prints one line per test and a closing "N passed, N failed"
%   line, and returns the number of failed tests. It runs where LSL's
%   traffic stays on the loopback interface (run_lsl_tier.sh).
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(root, 'toolbox'));
  addpath(mex_dir);
  addpath(lsl_matlab_dir);
  addpath(fullfile(lsl_matlab_dir, 'bin'));
  addpath(fullfile(root, 'tests', 'support'));
  addpath(here);
  lsl_fixture(struct('tools', tools_dir, 'work', work_dir, ...
                     'liblsl', fullfile(lsl_matlab_dir, 'bin', 'liblsl.so')));
  [passed, failed] = run_test_files(here, @reset_world);
  reset_world();
  fprintf('%d passed, %d failed\n', passed, failed);
end

function reset_world()
  vx_lsl_close();
  vx_lsl_unsubscribe();
  reset_toolbox_world();
end

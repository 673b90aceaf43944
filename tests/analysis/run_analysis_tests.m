function failed = run_analysis_tests(mex_dir, tools_dir, work_dir)
% RUN_ANALYSIS_TESTS  Run the tests of the recordings in EEGLAB and FieldTrip themselves.
%   FAILED = RUN_ANALYSIS_TESTS(MEX_DIR, TOOLS_DIR, WORK_DIR) starts EEGLAB
%   (TOOLS_DIR/eeglab, with its plugins) without its window and FieldTrip
%   (TOOLS_DIR/fieldtrip), puts this folder's stand-ins for the functions
%   Octave lacks (shims/) on the path after them, then the toolbox and the
%   MEX files of MEX_DIR; runs the test functions of this folder's test_*.m
%   files with their files in WORK_DIR and their screenshots in
%   TOOLS_DIR/screenshots, prints one line per test and a
%   closing "N passed, N failed" line, and returns the number of failed
%   tests (run_analysis_tier.sh).
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(tools_dir, 'eeglab'));
  eeglab('nogui');
  addpath(fullfile(tools_dir, 'fieldtrip'));
  ft_defaults();
  addpath(fullfile(here, 'shims'), '-end');
  addpath(fullfile(root, 'toolbox'));
  addpath(mex_dir);
  addpath(fullfile(root, 'tests', 'support'));
  addpath(fullfile(root, 'tests', 'files'));
  addpath(here);
  screenshots = fullfile(tools_dir, 'screenshots');
  if ~exist(screenshots, 'dir')
    mkdir(screenshots);
  end
  analysis_fixture(struct('work', work_dir, 'screenshots', screenshots));
  [passed, failed] = run_test_files(here, @reset_toolbox_world);
  reset_toolbox_world();
  fprintf('%d passed, %d failed\n', passed, failed);
end

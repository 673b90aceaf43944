function [passed, failed] = run_test_files(folder, reset_world)
% RUN_TEST_FILES  Run the test functions of every test_*.m file in FOLDER.
%   [PASSED, FAILED] = RUN_TEST_FILES(FOLDER, RESET_WORLD) calls each test
%   file test_NAME.m of FOLDER (on the path), which returns a cell array of
%   handles to its test functions, runs each after calling RESET_WORLD, and
%   prints one line per test: "PASS suite/test", or "FAIL suite/test" and the
%   error's message. Returns how many passed and how many failed.
  files = dir(fullfile(folder, 'test_*.m'));
  passed = 0;
  failed = 0;
  for f = 1:numel(files)
    [~, suite] = fileparts(files(f).name);
    tests = feval(suite);
    for t = 1:numel(tests)
      name = sprintf('%s/%s', suite, func2str(tests{t}));
      reset_world();
      try
        tests{t}();
        passed = passed + 1;
        fprintf('PASS %s\n', name);
      catch err
        failed = failed + 1;
        fprintf('FAIL %s\n    %s\n', name, err.message);
      end
    end
  end
end

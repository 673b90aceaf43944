function failed = check_close_events(files, count)
% CHECK_CLOSE_EVENTS  vx_load of files whose close was interrupted: every event once.
%   FAILED = CHECK_CLOSE_EVENTS(FILES, COUNT) loads each of FILES (a cell)
%   with vx_load, which joins the events of its sidecar, and checks that it
%   holds "event 1" .. "event COUNT" (crash_close.m) each exactly once.
%   Prints a PASS/FAIL line a file and "vx_load: N passed, N failed".
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  wanted = sort(arrayfun(@(k) sprintf('event %d', k), 1:count, 'UniformOutput', false));
  failed = 0;
  for k = 1:numel(files)
    try
      back = vx_load(files{k});
      got = sort(back.annotations.text);
      problem = '';
      if ~isequal(got, wanted)
        problem = sprintf('%d events, %d different', numel(got), numel(unique(got)));
      end
    catch err
      problem = err.message;
    end
    if isempty(problem)
      fprintf('PASS close vx_load %s: %d events, each once\n', files{k}, count);
    else
      failed = failed + 1;
      fprintf('FAIL close vx_load %s: %d events, each once\n    %s\n', files{k}, count, problem);
    end
  end
  fprintf('vx_load: %d passed, %d failed\n', numel(files) - failed, failed);
end

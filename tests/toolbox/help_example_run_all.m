function ran = help_example_run_all(names, cache, software)
% HELP_EXAMPLE_RUN_ALL  Run the help example of each of NAMES; fail once, naming every one that failed.
%   RAN = HELP_EXAMPLE_RUN_ALL(NAMES, CACHE, SOFTWARE) runs each example
%   with HELP_EXAMPLE_RUN (CACHE and SOFTWARE as it takes them) and raises
%   one error listing every failure with its code. RAN(K) is whether the
%   example of NAMES{K} ran, rather than being left out for software that
%   is not here.
  failures = {};
  ran = false(1, numel(names));
  for k = 1:numel(names)
    [failure, cache, ran(k)] = help_example_run(names{k}, cache, software);
    if ~isempty(failure)
      failures{end + 1} = failure; %#ok<AGROW>
    end
  end
  if ~isempty(failures)
    error('help:example', '%d of %d help examples failed:\n%s', numel(failures), numel(names), ...
          strjoin(failures, sprintf('\n')));
  end
end

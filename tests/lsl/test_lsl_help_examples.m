function tests = test_lsl_help_examples()
% TEST_LSL_HELP_EXAMPLES  The help examples that need liblsl run as printed.
%   Every public function's help example whose "% needs:" line names
%   liblsl runs here as tests/toolbox/test_tb_help_examples.m runs the
%   others (help_example_run: its contexts, durations shortened, a fresh
%   workspace and folder), with liblsl where the loader finds it
%   (run_lsl_tier.sh) and, for "a stimulus program", lsl_marker_sender
%   offering markers as the stream 'Stimuli' of type Markers.
  tests = {@every_help_example_that_needs_liblsl_runs};
end

function every_help_example_that_needs_liblsl_runs()
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  helpers = fullfile(root, 'tests', 'toolbox');
  addpath(helpers);
  cache = help_example_cache();
  restore = onCleanup(@() leave(helpers, cache.folder));
  names = names_needing_liblsl(root);
  expect_true(numel(names) >= 5, sprintf('the examples that need liblsl were found (%d)', numel(names)));
  software = {
    'liblsl',             @() true
    'a stimulus program', @stimuli_started
    'EEGLAB',             @() false
    'FieldTrip',          @() false
  };
  ran = help_example_run_all(names, cache, software);
  for k = 1:numel(names)
    expect_true(ran(k), [names{k} ': its example ran']);
  end
end

function names = names_needing_liblsl(root)
  listing = dir(fullfile(root, 'toolbox', 'vx_*.m'));
  names = {};
  for k = 1:numel(listing)
    name = regexprep(listing(k).name, '\.m$', '');
    example = help_example(name);
    if any(strcmp(example.needs, 'liblsl'))
      names{end + 1} = name; %#ok<AGROW>
    end
  end
end

function here = stimuli_started()
  % Twenty markers, one every 50 ms once subscribed; the program then
  % lingers a second and ends.
  lsl_start_program('lsl_marker_sender', {'Stimuli', '20', '0.05', '1', '1', 'help-stimuli'});
  here = true;
end

function leave(helpers, cache_folder)
  remove_folder(cache_folder);
  rmpath(helpers);
end

function tests = test_tb_help_examples()
% TEST_TB_HELP_EXAMPLES  Every function's help example runs as printed.
%   The Example section of each public function's help (every .m file of
%   toolbox/ but Contents.m, and the help files of the MEX files, vx_core_mex
%   and vx_sim) is read from HELP's output when the test runs
%   (help_example), rewritten as the guide's blocks are (docs_rewritten:
%   durations shortened) and run against the simulated headset in a fresh
%   workspace, in a temporary folder of its own with headless figures
%   (docs_sandbox); the connection is closed and the simulated SDK reset
%   after each (help_example_run). Every example that fails is named in
%   the test's failure. The examples that need liblsl run in the LSL tier
%   (tests/lsl/test_lsl_help_examples.m), with a stimulus program.
%
%   An example that needs more than the toolbox says so in its first line,
%       % needs: a connected headset, a file session.bdf
%   naming items of a fixed list (a comma between two), which the test
%   sets up before the example runs, in this order:
%     a file session.bdf   a BDF+ recording of the first headset in range,
%                          in the current folder
%     a recording rec      the variable rec: a recording of that headset,
%                          as vx_record returns it, data kept
%     a connected headset  vx_connect(): the first headset in range
%     a stream             a connected headset streaming (vx_start())
%     a fresh session      the example runs in a new MATLAB or Octave
%                          process with only the toolbox on the path
%   or software that the whole example needs:
%     liblsl               the Lab Streaming Layer library, where
%                          vx_lsl_open finds it
%     a stimulus program   another program that publishes markers on
%                          LSL (vx_lsl_markers's example takes a stream
%                          named 'Stimuli'); this test starts none
%   A line that needs software the rest does not ends with "% in NAME":
%   "% in EEGLAB", "% in FieldTrip". Software that is not installed here
%   is not stood in for: the example, or its marked lines, are left out,
%   and the test prints a line that says so.
  tests = {@every_help_example_runs, @a_broken_example_fails_naming_its_function};
end

function every_help_example_runs()
  names = public_functions();
  cache = help_example_cache();
  remove_cache = onCleanup(@() remove_folder(cache.folder));
  help_example_run_all(names, cache, software_list());
end

function a_broken_example_fails_naming_its_function()
  % Help files made here, one per case: the example's lines, and what its
  % failure says ('' for none).
  cases = {
    {'vx_connect();', 'b = vx_read(1, ''Duration'', 0.2);'},              ''
    {'% needs: a connected headset', 'vx_set_channel(''Cz'', ''Gain'', 2);'}, 'its help example failed: .*vexora:mex:invalidArgument'
    {'vx_save(rec, ''copy.edf'');'},                                         'its help example failed: .*rec'
    {'% needs: a recording rec', 'vx_save(rec, ''copy.edf'');'},             ''
    {'% needs: a headset', 'vx_scan();'},                                     'needs "a headset", which is none of'
    {'% needs: a stream', 'vx_start();'},                                     'vexora:state:streaming'
    {},                                                                       'no Example section'
  };
  folder = tempname();
  mkdir(folder);
  addpath(folder);
  cache = help_example_cache();
  restore = onCleanup(@() leave_probes(folder, cache.folder));
  for k = 1:size(cases, 1)
    name = sprintf('help_example_probe_%d', k);
    write_help_file(fullfile(folder, [name '.m']), name, cases{k, 1});
    [failure, cache] = help_example_run(name, cache, software_list());
    if isempty(cases{k, 2})
      expect_true(isempty(failure), sprintf('case %d runs: %s', k, failure));
    else
      expect_true(strncmp(failure, [name ': '], numel(name) + 2), sprintf('case %d names its function: %s', k, failure));
      expect_true(~isempty(regexp(failure, cases{k, 2}, 'once')), sprintf('case %d says "%s": %s', k, cases{k, 2}, failure));
    end
  end
end

function write_help_file(file, name, lines)
  fid = fopen(file, 'w');
  fprintf(fid, 'function %s()\n%% %s  A help text of the test''s own.\n%%   %s() does nothing.\n%%\n', ...
          name, upper(name), upper(name));
  if ~isempty(lines)
    fprintf(fid, '%%   Example:\n');
    fprintf(fid, '%%     %s\n', lines{:});
    fprintf(fid, '%%\n');
  end
  fprintf(fid, '%%   See also VX_READ.\nend\n');
  fclose(fid);
end

function leave_probes(folder, cache_folder)
  rmpath(folder);
  remove_folder(folder);
  remove_folder(cache_folder);
end

function names = public_functions()
  % Every .m file of toolbox/ but Contents.m, and the MEX files' help files.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  listing = dir(fullfile(root, 'toolbox', '*.m'));
  names = regexprep(sort({listing.name}), '\.m$', '');
  names = [names(~strcmp(names, 'Contents')), {'vx_core_mex', 'vx_sim'}];
  expect_true(numel(names) >= 30, sprintf('the public functions were found (%d)', numel(names)));
end

function software = software_list()
  % Software an example or a line may need: name, whether it is here.
  software = {
    'liblsl',             @liblsl_loads
    'a stimulus program', @() false   % this test starts none
    'EEGLAB',             @() exist('eeg_checkset', 'file') == 2
    'FieldTrip',          @() exist('ft_preprocessing', 'file') == 2
  };
end

function here = liblsl_loads()
  % A subscription loads liblsl before it looks for the stream, which is
  % given a name no stream has and little time.
  try
    vx_lsl_subscribe('Name', 'no stream of this name', 'Timeout', 0.1);
    here = true;
  catch err
    here = ~strcmp(err.identifier, 'vexora:lsl:notFound');
  end
  vx_lsl_unsubscribe();
end

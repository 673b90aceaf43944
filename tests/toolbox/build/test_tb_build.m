function tests = test_tb_build()
% TEST_TB_BUILD  vx_build compiles working MEX files from the source tree with
% this host's mex command, once: a build again compiles only what a changed
% source needs. The builds take about a minute.
  tests = {@built_files_run_in_a_new_process, @options_are_checked_before_building, ...
           @a_build_again_builds_only_what_changed_in_the_same_session};
end

function built_files_run_in_a_new_process()
  toolbox = reach_toolbox(); %#ok<NASGU>
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove_folder(work));
  out = fullfile(work, 'out');
  built = vx_build('OutDir', out, 'SimBuildDir', fullfile(work, 'sim'));
  expect_equal(built, out, 'the output folder returned');
  for file = {['vx_core_mex.' mexext()], ['vx_sim.' mexext()], 'vx_core_mex.m', 'vx_sim.m'}
    expect_true(isfile(fullfile(out, file{1})), [file{1} ' is in the output folder']);
  end

  % A new process: MEX files of these names are loaded in this one already.
  r = run_in_fresh_host(work, {
    sprintf('addpath(''%s'');', out)
    'r = struct();'
    '[~, ~, r.core_ext] = fileparts(which(''vx_core_mex''));'
    '[~, ~, r.sim_ext] = fileparts(which(''vx_sim''));'
    'r.help = evalc(''help vx_core_mex'');'
    'r.status = vx_core_mex(''status'');'
    'r.scan = vx_core_mex(''scan'');'
    'r.link = vx_core_mex(''connect'', struct(''device_name'', r.scan.devices(1).name));'
    'r.started = vx_core_mex(''start_stream'');'
    'r.chunk = vx_core_mex(''read_chunk'', struct(''timeout_ms'', 5000));'
    'r.closed = vx_core_mex(''close'');'
    'r.calls = vx_sim(''calls'');'
  });
  expect_equal(r.core_ext, ['.' mexext()], 'vx_core_mex runs as the built MEX file');
  expect_equal(r.sim_ext, ['.' mexext()], 'vx_sim runs as the built MEX file');
  expect_true(~isempty(strfind(r.help, 'VX_CORE_MEX  ')), 'help vx_core_mex prints the built help file');
  expect_equal(r.status.backend, 'vexora-matlab-api', 'status backend');
  expect_equal(r.status.core_initialized, false, 'status before init');
  expect_equal(numel(r.scan.devices), 7, 'devices in the default simulated world');
  expect_equal(r.link.connected, true, 'connect to the first device');
  expect_equal(r.link.status_name, 'success', 'connect status_name');
  expect_equal(r.started.sample_frequency_hz, 250, 'start_stream rate');
  expect_equal(r.chunk.meta.available, true, 'read_chunk found a chunk');
  % TERN-3F1A: 4 electrodes, 3 accelerometer channels and the sample counter.
  expect_equal(size(r.chunk.data, 1), 8, 'channels of a chunk');
  expect_equal(r.chunk.meta.sample_count, size(r.chunk.data, 2), 'samples of the chunks read');
  expect_equal(r.closed.disconnected, true, 'close released the device');
  expect_equal(r.calls{end}, 'vx_core_close', 'the last SDK call closed the core');
end

function options_are_checked_before_building()
  toolbox = reach_toolbox(); %#ok<NASGU>
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove_folder(work));
  out = fullfile(work, 'out');
  cases = {
    {'OutDir'},                               'vexora:mex:invalidArgument'
    {'Output', out},                          'vexora:mex:invalidArgument'
    {'OutDir', 5},                            'vexora:mex:invalidArgument'
    {'OutDir', out, 'CMake', ''},             'vexora:mex:invalidArgument'
    {'OutDir', out, 'SdkDir', fullfile(work, 'missing')}, 'vexora:build:sdkNotFound'
    {'OutDir', out, 'SdkDir', work},          'vexora:build:sdkNotFound'
  };
  for k = 1:size(cases, 1)
    args = cases{k, 1};
    expect_error(@() vx_build(args{:}), cases{k, 2});
  end
  expect_true(exist(out, 'dir') ~= 7, 'no output folder is made for a refused build');
end

function a_build_again_builds_only_what_changed_in_the_same_session()
  % In one session, as a user's: a build, the gateway loaded and locked, a
  % build with nothing changed, then one after a source was touched.
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove_folder(work));
  tree = copy_of_tree(work);
  out = fullfile(work, 'out');
  build = sprintf('vx_build(''OutDir'', ''%s'', ''SimBuildDir'', ''%s'')', out, fullfile(work, 'sim'));
  touched = fullfile(tree, 'gateway', 'mex_entry.cpp');
  [r, output] = run_in_session(work, {
    sprintf('addpath(''%s'');', fullfile(tree, 'toolbox'))
    sprintf('addpath(%s);', build)
    'vx_connect(); vx_sim(''calls'');'
    'r = struct();'
    sprintf('r.again = evalc(''%s'');', strrep(build, '''', ''''''))
    'r.connected = vx_core_mex(''is_connected'');'
    sprintf('system(''touch -d "2021-01-01 12:00" %s'');', touched)
    sprintf('r.touched = evalc(''%s'');', strrep(build, '''', ''''''))
    'r.status = vx_core_mex(''status'');'
    '[r.last_warning, r.last_id] = lastwarn();'
  });
  expect_true(~isempty(strfind(r.again, 'up to date')), 'a build with nothing changed says the files are up to date');
  expect_true(isempty(strfind(r.again, 'compiling')) && isempty(strfind(r.again, 'CMake')), ...
              'and compiles nothing');
  expect_true(r.connected.connected, 'nor lets go of the gateway');
  expect_true(~isempty(strfind(r.touched, 'compiling vx_core_mex')), 'a touched source of the gateway rebuilds it');
  expect_true(isempty(strfind(r.touched, 'compiling vx_sim')) && isempty(strfind(r.touched, 'CMake')), ...
              'and nothing that does not depend on it');
  expect_equal(r.status.core_initialized, false, 'the gateway answers after the rebuild, closed by it');
  expect_true(isempty(strfind(output, 'not reloaded')), 'no library is left loaded with its old code');
  expect_true(~strcmp(r.last_id, 'Octave:library-reload') && ~strcmp(r.last_id, 'vexora:build:restartHost'), ...
              'no warning of a stale library');
end

% ---- helpers ----

% The source tree that vx_build compiles, copied into WORK, so that its
% sources can be touched.
function tree = copy_of_tree(work)
  root = fileparts(fileparts(fileparts(fileparts(mfilename('fullpath')))));
  tree = fullfile(work, 'tree');
  mkdir(tree);
  for part = {'CMakeLists.txt', 'cmake', 'toolbox', 'gateway', 'mex_api', 'core', 'device', 'stream', 'lsl', ...
              'sdk', 'sim', 'callback_relay'}
    [ok, message] = copyfile(fullfile(root, part{1}), fullfile(tree, part{1}));
    if ~ok
      error('test:copy', 'could not copy %s: %s', part{1}, message);
    end
  end
end

% Runs LINES in a new process as a user's session runs them, one prompt a
% line (Octave looks for changed functions at each prompt); returns the
% struct r they leave and everything the session printed.
function [r, output] = run_in_session(folder, lines)
  result = fullfile(folder, 'session_result.mat');
  lines{end + 1} = sprintf('save(''%s'', ''r'');', result);
  if exist('OCTAVE_VERSION', 'builtin')
    script = fullfile(folder, 'session_input.txt');
    fid = fopen(script, 'w');
    fprintf(fid, '%s\n', lines{:});
    fclose(fid);
    command = sprintf('"%s" --interactive --no-gui --norc --no-history --quiet --no-window-system < "%s" 2>&1', ...
                      fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), script);
  else
    script = fullfile(folder, 'session_input.m');
    fid = fopen(script, 'w');
    fprintf(fid, '%s\n', lines{:});
    fclose(fid);
    command = sprintf('"%s" -batch "run(''%s'')" 2>&1', fullfile(matlabroot, 'bin', 'matlab'), script);
  end
  [status, output] = system(command);
  if status ~= 0 || ~isfile(result)
    error('session:host', 'the session failed (status %d): %s', status, output);
  end
  loaded = load(result);
  r = loaded.r;
end

% Puts the toolbox folder (vx_build) at the end of the path until the
% returned object goes, so that it cannot come before the MEX files' folder.
function restore = reach_toolbox()
  root = fileparts(fileparts(fileparts(fileparts(mfilename('fullpath')))));
  toolbox = fullfile(root, 'toolbox');
  restore = [];
  if isempty(strfind([pathsep path() pathsep], [pathsep toolbox pathsep]))
    addpath(toolbox, '-end');
    restore = onCleanup(@() rmpath(toolbox));
  end
end


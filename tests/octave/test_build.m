function tests = test_build()
% TEST_BUILD  vx_build compiles working MEX files from the source tree with
% this host's mex command. The build takes about half a minute.
  tests = {@built_files_run_in_a_new_process, @options_are_checked_before_building};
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

% ---- helpers ----

% Puts the toolbox folder (vx_build) at the end of the path until the
% returned object goes, so that it cannot come before the MEX files' folder.
function restore = reach_toolbox()
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  toolbox = fullfile(root, 'toolbox');
  restore = [];
  if isempty(strfind([pathsep path() pathsep], [pathsep toolbox pathsep]))
    addpath(toolbox, '-end');
    restore = onCleanup(@() rmpath(toolbox));
  end
end


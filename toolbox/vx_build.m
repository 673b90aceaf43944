function out_dir = vx_build(varargin)
% VX_BUILD  Build the vx_core_mex MEX file with this host's mex command.
%   OUT_DIR = VX_BUILD() compiles the gateway (every .cpp file of gateway/,
%   mex_api/, core/, device/, stream/ and lsl/, and sdk/record_layout.cpp, as
%   C++17) with the mex command of the running host, MATLAB's in MATLAB and
%   Octave's in GNU Octave, against the simulated device SDK, and builds the
%   vx_sim MEX file that controls it. The simulated SDK (libvxcore,
%   vxcore.dll on Windows) and the callback relay (libvx_callback_relay.so,
%   vx_callback_relay.dll:
%   the small library through which the SDK calls the gateway back, loaded
%   once and never unloaded, so that clear can unload the MEX file safely)
%   are built first with CMake in the folder SimBuildDir. OUT_DIR receives
%   the MEX files, the SDK's runtime library, the relay and the help files
%   vx_core_mex.m and vx_sim.m; add it to the path to use them.
%
%   A build is done once: OUT_DIR keeps a record of what each file was
%   built from (vx_build.stamp: the size and modification time of every
%   source, the SDK library and the flags), and a later VX_BUILD that
%   finds them unchanged builds nothing and says so, so a script may start
%   with addpath(vx_build()). A MEX file is built again when a source it is
%   compiled from, the SDK or its flags changed (the simulated SDK, with
%   CMake, when its own sources did). Before it replaces a MEX file that
%   this session has loaded, VX_BUILD lets go of it: vx_core_mex is closed
%   first (VX_CLOSE: the headset is disconnected) and both are cleared, so
%   the next call runs the new build; when one cannot be released it warns
%   'vexora:build:restartHost': restart MATLAB or Octave before using it.
%
%   OUT_DIR = VX_BUILD('SdkDir', DIR) builds against the maker's device SDK
%   instead: its vxcore library is looked for in DIR, then in DIR/lib (its
%   runtime library also in DIR/bin) and copied beside the MEX file. The
%   declarations are always the tree's own sdk/vxcore.h. No vx_sim is built.
%   The relay is still built with CMake; where that fails, vx_build warns
%   ('vexora:build:noRelay') and the gateway pins itself instead.
%
%   VX_BUILD(..., NAME, VALUE) takes these options (names in any case):
%     'SdkDir'       folder of the maker's SDK; '' (default) builds against
%                    the simulated SDK
%     'OutDir'       the output folder, created when missing (default:
%                    build/mex-octave or build/mex-matlab in the source tree)
%     'SimBuildDir'  the CMake build tree of the simulated SDK and the relay (default:
%                    build/mex-octave-sim or build/mex-matlab-sim); reused by
%                    later builds
%     'CMake'        the cmake program (default: 'cmake' on the system path)
%
%   Output:
%     OUT_DIR  the absolute path of the output folder (char)
%
%   In MATLAB the build uses the interleaved-complex API (-R2018a) and leaves
%   the API-version query to MATLAB's own version source, which mex adds; in
%   Octave it selects that API with -DMX_HAS_INTERLEAVED_COMPLEX=1 and keeps
%   the gateway's own query. In MATLAB, a C++ compiler must be set up for mex
%   (mex -setup C++), and the SDK must be built with a compatible one: the SDK
%   lets C++ exceptions out of its C functions, and the gateway catches them.
%   Errors:
%     vexora:mex:invalidArgument  options that are not NAME, VALUE pairs of
%                                 the names above with text values
%     vexora:build:sdkNotFound    SdkDir is not a folder or holds no vxcore
%                                 library
%     vexora:build:noCompiler     MATLAB has no C++ compiler set up for mex
%     vexora:build:failed         CMake or mex failed, or a file in OutDir
%                                 could not be replaced
%   Warnings:
%     vexora:build:restartHost    a MEX file this session loaded could not
%                                 be released before it was rebuilt
%
%   Example:
%     % needs: a fresh session
%     out = vx_build('OutDir', fullfile(tempdir, 'vx_mex'));
%     addpath(out);
%     status = vx_core_mex('status')
%
%   See also VX_CORE_MEX, VX_SIM, MEX.
  options = parse_options(varargin);
  root = fileparts(fileparts(mfilename('fullpath')));
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if in_octave
    host = 'octave';
  else
    host = 'matlab';
  end
  if isempty(options.outdir)
    options.outdir = fullfile(root, 'build', ['mex-' host]);
  end
  if isempty(options.simbuilddir)
    options.simbuilddir = fullfile(root, 'build', ['mex-' host '-sim']);
  end
  out_dir = absolute_path(options.outdir);

  simulated = isempty(options.sdkdir);
  tree = absolute_path(options.simbuilddir);
  tree_dirs = fullfile(tree, {'lib', fullfile('lib', 'Release'), 'bin', fullfile('bin', 'Release')});
  stamp = build_stamp('read', out_dir);
  built = struct();
  relay = relay_name();
  if simulated
    % The simulated SDK and the relay, built with CMake when their sources
    % changed or a copy of them is missing in OUT_DIR.
    built.sdk = [host '|' build_signature(root, {'sim', 'callback_relay', 'sdk', 'cmake'}, ...
                                          {fullfile(root, 'CMakeLists.txt')})];
    sdk = find_sdk(tree_dirs, {});
    placed = ~isempty(sdk.runtime) && isfile(fullfile(out_dir, relay));
    for k = 1:numel(sdk.runtime)
      [~, name, ext] = fileparts(sdk.runtime{k});
      placed = placed && isfile(fullfile(out_dir, [name ext]));
    end
    if ~placed || ~same(stamp, built, 'sdk')
      build_with_cmake(root, tree, host, options.cmake, 'vxcore vx_callback_relay');
      sdk = find_sdk(tree_dirs, {});
    end
  else
    sdk_dir = absolute_path(options.sdkdir);
    if ~is_folder(sdk_dir)
      error('vexora:build:sdkNotFound', 'The SDK folder %s does not exist.', sdk_dir);
    end
    sdk = find_sdk({sdk_dir, fullfile(sdk_dir, 'lib')}, {fullfile(sdk_dir, 'bin')});
  end
  if isempty(sdk.link_dir)
    error('vexora:build:sdkNotFound', 'No vxcore library (%s) in %s.', ...
          strjoin(library_names(), ', '), strjoin(sdk.searched, ', '));
  end
  make_folder(out_dir);

  flags = host_flags(in_octave, out_dir);
  sdk_flags = {['-I' fullfile(root, 'sdk')], ['-L' sdk.link_dir], '-lvxcore'};
  sources = gateway_sources(root);
  % Each MEX file is built again when a source it is compiled from, the
  % SDK library it links to or its flags changed, or when it is missing.
  sdk_files = [sdk.runtime, link_files(sdk.link_dir)];
  flag_text = strjoin([flags.common, flags.gateway, sdk_flags], ' ');
  built.core = [flag_text '|' build_signature(root, {'gateway', 'mex_api', 'core', 'device', 'stream', ...
                                                     'lsl', 'sdk'}, sdk_files)];
  targets = {'core', 'vx_core_mex'};
  if simulated
    built.sim = [flag_text '|' build_signature(root, {fullfile('sim', 'mex'), fullfile('sim', 'include')}, sdk_files)];
    targets(end + 1, :) = {'sim', 'vx_sim'};
  end
  stale = false(1, size(targets, 1));
  for t = 1:size(targets, 1)
    stale(t) = ~same(stamp, built, targets{t, 1}) || ~isfile(fullfile(out_dir, [targets{t, 2} '.' mexext()]));
  end
  if ~any(stale) && (~simulated || same(stamp, built, 'sdk'))
    fprintf('vx_build: the MEX files in %s are up to date with their sources; nothing to build\n', out_dir);
    return;
  end

  % A MEX file this session has loaded is let go before it is replaced;
  % one that cannot be would go on running its old library.
  build_stamp('forget', out_dir);
  held = {};
  for t = find(stale)
    if ~build_release(targets{t, 2})
      held{end + 1} = targets{t, 2}; %#ok<AGROW>
    end
  end
  if stale(1)
    if simulated
      fprintf('vx_build: compiling vx_core_mex (%d files) against the simulated SDK\n', numel(sources));
    else
      fprintf('vx_build: compiling vx_core_mex (%d files) against the SDK in %s\n', numel(sources), sdk.link_dir);
    end
    run_mex(in_octave, 'vx_core_mex', out_dir, ...
            [flags.common, flags.gateway, {['-I' root]}, sdk_flags, sources]);
  end
  if simulated && stale(2)
    fprintf('vx_build: compiling vx_sim\n');
    run_mex(in_octave, 'vx_sim', out_dir, ...
            [flags.common, {['-I' fullfile(root, 'sim', 'include')]}, sdk_flags, ...
             {fullfile(root, 'sim', 'mex', 'vx_sim.cpp')}]);
  end

  for k = 1:numel(sdk.runtime)
    replace_file(sdk.runtime{k}, out_dir);
  end
  place_relay(root, tree, tree_dirs, host, options.cmake, simulated, out_dir);
  replace_file(fullfile(root, 'gateway', 'vx_core_mex.m'), out_dir);
  if simulated
    replace_file(fullfile(root, 'sim', 'mex', 'vx_sim.m'), out_dir);
  end
  build_stamp('write', out_dir, built);
  if ~isempty(held)
    warning('vexora:build:restartHost', ['vx_build: %s stays loaded in this session with its old ' ...
            'library (it could not be released); restart MATLAB or Octave to use the new build.'], ...
            strjoin(held, ' and '));
  end
  fprintf('vx_build: built in %s\n', out_dir);
end

function options = parse_options(args)
  % name, default, check
  r = check_options('vx_build', {
    'SdkDir',      '',      {'path'}
    'OutDir',      '',      {'path'}
    'SimBuildDir', '',      {'path'}
    'CMake',       'cmake', {'text'}
  }, args);
  options = struct('sdkdir', r.SdkDir, 'outdir', r.OutDir, 'simbuilddir', r.SimBuildDir, 'cmake', r.CMake);
end

% The compiler and linker flags of the running host: common to both MEX
% files, and those of the gateway alone.
function flags = host_flags(in_octave, out_dir)
  linux = isunix() && ~ismac();
  if in_octave
    % Octave's mex selects the interleaved-complex API by this macro and
    % passes -std through to the compiler. The gateway keeps its own
    % mexfilerequiredapiversion, which Octave does not ask for.
    flags.common = {'-DMX_HAS_INTERLEAVED_COMPLEX=1', '-std=c++17'};
    if linux
      % $ORIGIN: the SDK library is found beside the MEX file. The argument
      % goes through two shells (Octave's mkoctfile function quotes it in
      % double quotes, the mkoctfile program runs the linker through a
      % shell), so the dollar sign is escaped for both.
      flags.common = [flags.common, {'-Wl,-rpath,\\\$ORIGIN', '-Wl,-Bsymbolic'}];
    end
    flags.gateway = {};
    return;
  end
  config = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(config)
    error('vexora:build:noCompiler', 'No C++ compiler is set up for mex: run mex -setup C++ first.');
  end
  flags.common = {'-R2018a'};
  if strcmpi(config(1).Manufacturer, 'Microsoft')
    % /EHs: the SDK's C functions may throw C++ exceptions, and the
    % gateway's guards must be able to catch them.
    flags.common{end + 1} = 'COMPFLAGS=$COMPFLAGS /std:c++17 /EHs';
  else
    flags.common{end + 1} = 'CXXFLAGS=$CXXFLAGS -std=c++17';
  end
  if ismac()
    flags.common{end + 1} = 'LDFLAGS=$LDFLAGS -Wl,-rpath,@loader_path';
  elseif linux
    flags.common{end + 1} = ['LDFLAGS=$LDFLAGS -Wl,-rpath,' out_dir];
  end
  % mex adds MATLAB's own API-version source, which defines
  % mexfilerequiredapiversion (API version 800 with -R2018a); the gateway
  % then leaves its own out.
  flags.gateway = {'-DVX_HOST_DEFINES_API_VERSION'};
end

function sources = gateway_sources(root)
  sources = {fullfile(root, 'sdk', 'record_layout.cpp')};
  dirs = {'gateway', 'mex_api', 'core', 'device', 'stream', 'lsl'};
  for d = 1:numel(dirs)
    listing = dir(fullfile(root, dirs{d}, '*.cpp'));
    names = sort({listing.name});
    sources = [sources, fullfile(root, dirs{d}, names)]; %#ok<AGROW>
  end
end

function tf = same(stamp, built, target)
  tf = isfield(stamp, target) && isfield(built, target) && strcmp(stamp.(target), built.(target));
end

% The files the linker takes for -lvxcore in FOLDER.
function files = link_files(folder)
  files = {};
  names = library_names();
  for n = 1:numel(names)
    if isfile(fullfile(folder, names{n}))
      files{end + 1} = fullfile(folder, names{n}); %#ok<AGROW>
    end
  end
end

function name = relay_name()
  if ispc()
    name = 'vx_callback_relay.dll';
  else
    name = 'libvx_callback_relay.so';
  end
end

function run_mex(in_octave, name, out_dir, args)
  if in_octave
    args = [args, {'-o', fullfile(out_dir, [name '.' mexext()])}];
  else
    args = [args, {'-outdir', out_dir, '-output', name}];
  end
  try
    mex(args{:});
  catch err
    error('vexora:build:failed', 'Building %s failed: %s', name, err.message);
  end
end

% Configures the source tree in TREE for the running host and builds only
% TARGETS there (the simulated SDK's library, the callback relay).
function build_with_cmake(root, tree, host, cmake, targets)
  fprintf('vx_build: building %s with CMake in %s\n', targets, tree);
  configure = sprintf(['%s -S %s -B %s -DVX_HOST=%s -DCMAKE_BUILD_TYPE=Release ' ...
                       '-DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF -DVX_BUILD_APP=OFF ' ...
                       '-DCMAKE_ARCHIVE_OUTPUT_DIRECTORY=%s'], ...
                      quoted(cmake), quoted(root), quoted(tree), host, quoted(fullfile(tree, 'lib')));
  if strcmp(host, 'matlab')
    configure = [configure ' -DMatlab_ROOT_DIR=' quoted(matlabroot)];
  end
  run_command(configure);
  run_command(sprintf('%s --build %s --target %s --config Release --parallel %d', ...
                      quoted(cmake), quoted(tree), targets, core_count()));
end

% The callback relay, the small library the gateway loads from beside itself
% and never unloads, so that no SDK thread can call into a MEX file that
% clear unloaded. Without it the gateway still runs, but pins itself in
% memory once it hands the SDK a callback, so clear no longer unloads it.
function place_relay(root, tree, tree_dirs, host, cmake, built, out_dir)
  if ~built
    try
      build_with_cmake(root, tree, host, cmake, 'vx_callback_relay');
    catch err
      warning('vexora:build:noRelay', ['vx_build: the callback relay was not built (%s); vx_core_mex ' ...
              'works without it, but clear cannot unload it once it has streamed.'], err.message);
      return;
    end
  end
  name = relay_name();
  for d = 1:numel(tree_dirs)
    file = fullfile(tree_dirs{d}, name);
    if isfile(file)
      try
        replace_file(file, out_dir);
      catch err
        % A relay this process loaded is never unloaded, and Windows keeps a
        % loaded library's file: the one there serves the new gateway too.
        if ~isfile(fullfile(out_dir, name))
          rethrow(err);
        end
      end
      return;
    end
  end
  error('vexora:build:failed', 'CMake built no %s in %s.', name, tree);
end

function run_command(command)
  if ispc()
    command = ['"' command '"'];   % cmd /c takes off the outer pair of quotes
  end
  [status, output] = system(command);
  if status ~= 0
    fprintf('%s\n', output);
    error('vexora:build:failed', 'Building the simulated SDK failed (exit status %d): %s', status, command);
  end
end

function sdk = find_sdk(link_dirs, more_runtime_dirs)
  [link_names, runtime_patterns] = library_names();
  sdk = struct('link_dir', '', 'runtime', {{}}, 'searched', {link_dirs});
  for d = 1:numel(link_dirs)
    for n = 1:numel(link_names)
      if isfile(fullfile(link_dirs{d}, link_names{n}))
        sdk.link_dir = link_dirs{d};
        break;
      end
    end
    if ~isempty(sdk.link_dir)
      break;
    end
  end
  runtime_dirs = [link_dirs, more_runtime_dirs];
  for d = 1:numel(runtime_dirs)
    for p = 1:numel(runtime_patterns)
      listing = dir(fullfile(runtime_dirs{d}, runtime_patterns{p}));
      for f = 1:numel(listing)
        sdk.runtime{end + 1} = fullfile(runtime_dirs{d}, listing(f).name);
      end
    end
    if ~isempty(sdk.runtime)
      return;   % one folder's runtime files, the first that has them
    end
  end
end

% The files that the linker takes for -lvxcore, and those the MEX file
% loads at run time, on this platform.
function [link_names, runtime_patterns] = library_names()
  if ispc()
    link_names = {'vxcore.lib', 'libvxcore.dll.a', 'vxcore.dll'};
    runtime_patterns = {'vxcore.dll'};
  elseif ismac()
    link_names = {'libvxcore.dylib'};
    runtime_patterns = {'libvxcore*.dylib'};
  else
    link_names = {'libvxcore.so'};
    runtime_patterns = {'libvxcore.so*'};
  end
end

% Copies FILE into FOLDER. An old copy is deleted first, so a library this
% process has loaded from there keeps its own file and is not overwritten
% under it.
function replace_file(file, folder)
  [~, name, ext] = fileparts(file);
  target = fullfile(folder, [name ext]);
  if strcmp(absolute_path(file), target)
    return;
  end
  try
    if isfile(target)
      delete(target);
    end
    [ok, message] = copyfile(file, target);
  catch err
    ok = false;
    message = err.message;
  end
  if ~ok
    error('vexora:build:failed', 'Could not put %s into %s: %s', [name ext], folder, message);
  end
end

function make_folder(folder)
  if is_folder(folder)
    return;
  end
  [ok, message] = mkdir(folder);
  if ~ok
    error('vexora:build:failed', 'Could not create the output folder %s: %s', folder, message);
  end
end

function tf = is_folder(folder)
  tf = exist(folder, 'dir') == 7;
end

function p = absolute_path(p)
  if isempty(regexp(p, '^([\\/]|[A-Za-z]:)', 'once'))
    p = fullfile(pwd(), p);
  end
end

function s = quoted(s)
  s = ['"' s '"'];
end

function n = core_count()
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    n = nproc();
  else
    n = feature('numcores');
  end
end

function tests = test_lsl_commands()
% TEST_LSL_COMMANDS  What the LSL commands refuse, report and release, a row per case.
%   Each row of the tables runs a command (or a few) against the simulated
%   headset and liblsl and names the error it must raise or checks what it
%   returns: rates and buffers liblsl cannot hold, description texts with a
%   zero character, a library other than the one loaded, a library that is
%   not liblsl, the status after the MEX file was cleared, close releasing
%   the outlets and the subscription, a rate other than the one the outlet
%   announces, the buffer and the outlets reported; and a process with an
%   outlet, a consumer and the largest buffer ending on SIGTERM.
  tests = {@the_outlet_refuses_what_liblsl_cannot_take, @the_library_is_the_one_loaded_or_refused, ...
           @the_status_and_close_say_what_is_open, @sigterm_ends_a_process_whose_outlet_has_a_consumer};
end

function the_outlet_refuses_what_liblsl_cannot_take()
  rows = {
    % what, the payload's changes, identifier, message part
    'a rate liblsl cannot buffer (1e7 Hz)', {'sample_frequency_hz', 1e7}, 'vexora:mex:invalidArgument', 'at most 100000'
    'a rate of 0', {'sample_frequency_hz', 0}, 'vexora:mex:invalidArgument', 'above 0'
    'a buffer beyond 6 million samples (20000 Hz for 360 s)', {'sample_frequency_hz', 20000, 'buffer_s', 360}, ...
      'vexora:mex:invalidArgument', '6000000 samples'
    'a buffer of 0 s', {'buffer_s', 0}, 'vexora:mex:invalidArgument', 'from 1 to 360'
    'a buffer of 1.5 s', {'buffer_s', 1.5}, 'vexora:mex:invalidArgument', 'whole number'
    'a label with a zero character', {'channels', struct('label', char([97 0 98]), 'type', 'EEG', 'unit', 'uV')}, ...
      'vexora:mex:invalidArgument', 'zero character'
    'a type with a zero character', {'channels', struct('label', 'Fz', 'type', char([69 69 71 0]), 'unit', 'uV')}, ...
      'vexora:mex:invalidArgument', 'zero character'
    'a unit with a zero character', {'channels', struct('label', 'Fz', 'type', 'EEG', 'unit', char([0 117 86]))}, ...
      'vexora:mex:invalidArgument', 'zero character'
    'a cap''s name with a zero character', {'cap', struct('name', char([99 97 112 0 120]))}, 'vexora:mex:invalidArgument', ...
      'zero character'
    'an outlet that is no outlet''s', {'channels', struct('label', 'Fz', 'type', 'EEG', 'unit', 'uV', 'outlet', 'aux')}, ...
      'vexora:mex:invalidArgument', '''main'', ''motion'' or ''both'''
    'a location of two numbers', {'channels', struct('label', 'Fz', 'type', 'EEG', 'unit', 'uV', 'location', [1 2])}, ...
      'vexora:mex:invalidArgument', 'three doubles'
  };
  vx_connect('TERN-3F1A');
  failing = {};
  for k = 1:size(rows, 1)
    payload = raw_payload(rows{k, 2});
    [id, message] = error_of(@() vx_core_mex('lsl_open', payload));
    status = vx_core_mex('lsl_status');
    vx_core_mex('lsl_close');
    if ~strcmp(id, rows{k, 3}) || isempty(strfind(message, rows{k, 4})) || status.outlet_open
      failing{end + 1} = sprintf('%s: got "%s" (%s), outlet open %d', rows{k, 1}, id, message, status.outlet_open); %#ok<AGROW>
    end
  end
  expect_rows(failing, size(rows, 1));
  % The largest that is allowed opens, and closes at once.
  vx_core_mex('lsl_open', raw_payload({'sample_frequency_hz', 16000, 'buffer_s', 360}));
  closing = tic();
  vx_core_mex('lsl_close');
  expect_true(toc(closing) < 5, 'LYX''s 16000 Hz with a 360 s buffer opens and closes');
end

function the_library_is_the_one_loaded_or_refused()
  f = lsl_fixture();
  vx_connect('TERN-3F1A');
  vx_lsl_open('Library', f.liblsl);
  vx_lsl_close();
  mex_dir = fileparts(which('vx_core_mex'));
  rows = {
    % what, how, identifier
    'a missing library once liblsl is loaded', @() open_with('/nonexistent/liblsl.so'), 'vexora:lsl:otherLibrary'
    'another library once liblsl is loaded (libm)', @() open_with(libm()), 'vexora:lsl:otherLibrary'
    'a relative path once liblsl is loaded', @() open_with('liblsl.so'), 'vexora:mex:invalidArgument'
    'a subscription with another library', @() vx_core_mex('lsl_subscribe', struct('type', 'Markers', ...
      'library', '/nonexistent/liblsl.so')), 'vexora:lsl:otherLibrary'
    'the same liblsl by another path', @() open_with(realpath_of(f.liblsl)), ''
    'a library that is not liblsl (libm), in a process without liblsl', @() fresh_process_error(mex_dir, libm()), ...
      'vexora:lsl:notLiblsl'
  };
  failing = {};
  for k = 1:size(rows, 1)
    [id, message] = error_of(rows{k, 2});
    vx_core_mex('lsl_close');
    if ~strcmp(id, rows{k, 3})
      failing{end + 1} = sprintf('%s: got "%s" (%s)', rows{k, 1}, id, message); %#ok<AGROW>
    end
  end
  expect_rows(failing, size(rows, 1));
  % After the MEX file is cleared and loaded again, liblsl is still there.
  vx_close();
  clear vx_core_mex;
  status = vx_core_mex('lsl_status');
  expect_true(status.library_loaded, 'after clear and a reload, the status says liblsl is loaded');
  expect_true(~isempty(status.library_version), sprintf('with its version (%s)', status.library_version));
  vx_connect('TERN-3F1A');
  outlet = vx_lsl_open('Library', f.liblsl);
  expect_true(outlet.outlet_open, 'and an outlet opens with it, by its path');
  vx_lsl_close();
end

function the_status_and_close_say_what_is_open()
  f = lsl_fixture();
  rows = {
    % what, how, identifier, check of the result
    'the buffer is 10 s by default', @() open_toolbox('LYX-91E4', {}), '', @(r) r.buffer_s == 10
    'a buffer of 3 s', @() open_toolbox('LYX-91E4', {'Buffer', 3}), '', @(r) r.buffer_s == 3
    'the motion sensors in an outlet of their own', @() open_toolbox('LYX-91E4', {'Name', 'Split'}), '', ...
      @(r) strcmp(r.motion_name, 'Split Motion')
    'one outlet with ''Layout'', ''single''', @() open_toolbox('LYX-91E4', {'Layout', 'single'}), '', ...
      @(r) isempty(r.motion_name) && r.channel_count == 39
    'no motion outlet for a headset without motion sensors', @() open_toolbox('KITE-52C7', {}), '', ...
      @(r) isempty(r.motion_name)
    'a rate other than the outlet announces', @() rate_change(@() vx_set_sample_rate(1000)), ...
      'vexora:lsl:rateAnnounced', []
    'vx_start at a rate other than the outlet announces', @() rate_change(@() vx_start('SampleRate', 500)), ...
      'vexora:lsl:rateAnnounced', []
    'the rate the outlet announces', @() rate_change(@() vx_set_sample_rate(250)), '', ...
      @(r) r.outlet_open && r.sample_frequency_hz == 250
    'the gateway''s own set_sample_rate is never refused for the outlet', ...
      @() rate_change(@() vx_core_mex('set_sample_rate', struct('rate_hz', 1000))), '', @(r) r.outlet_open
    'close ends the outlets and the subscription', @() close_everything(), '', ...
      @(r) ~r.outlet_open && ~r.subscribed && r.library_loaded
  };
  failing = {};
  for k = 1:size(rows, 1)
    result = [];
    id = '';
    message = '';
    try
      result = rows{k, 2}();
    catch err
      id = err.identifier;
      message = err.message;
    end
    ok = strcmp(id, rows{k, 3});
    if ok && isempty(id) && ~isempty(rows{k, 4})
      try
        ok = rows{k, 4}(result);
        message = 'not the result expected';
      catch err
        ok = false;
        message = err.message;
      end
    end
    vx_lsl_close();
    vx_lsl_unsubscribe();
    vx_close();
    if ~ok
      failing{end + 1} = sprintf('%s: got "%s" (%s)', rows{k, 1}, id, message); %#ok<AGROW>
    end
  end
  expect_rows(failing, size(rows, 1));
  expect_true(~isempty(f.liblsl), 'the fixture names liblsl');
end

function sigterm_ends_a_process_whose_outlet_has_a_consumer()
  % Another Octave publishes LYX at 16000 Hz with the largest buffer to a
  % consumer of its own; SIGTERM must end it, outlets and threads and all.
  f = lsl_fixture();
  prefix = fullfile(f.work, 'sigterm');
  for ext = {'.pid', '.streaming'}
    if exist([prefix ext{1}], 'file')
      delete([prefix ext{1}]);
    end
  end
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  % (sigterm_dumps_octave_core: no octave-workspace file left behind.)
  code = sprintf(['sigterm_dumps_octave_core(false); addpath(''%s''); addpath(''%s''); vx_connect(''LYX-91E4''); ' ...
                  'vx_lsl_open(''Name'', ''Terminated'', ''SampleRate'', 16000, ''Buffer'', 360, ''Library'', ''%s''); ' ...
                  'h = fopen(''%s.pid'', ''w''); fprintf(h, ''%%d'', getpid()); fclose(h); ' ...
                  'w = tic(); s = vx_core_mex(''lsl_status''); ' ...
                  'while ~s.has_consumers && toc(w) < 30, pause(0.1); s = vx_core_mex(''lsl_status''); end; ' ...
                  'vx_start(); fclose(fopen(''%s.streaming'', ''w'')); while true, vx_read(0.2); end'], ...
                 fullfile(root, 'toolbox'), fileparts(which('vx_core_mex')), f.liblsl, prefix, prefix);
  system(sprintf('octave-cli --no-gui --norc --quiet --eval "%s" > ''%s.log'' 2>&1 &', strrep(code, '"', '\"'), prefix));
  lsl_wait_file([prefix '.pid'], 60);
  lsl_start_program('lsl_consumer', {'Terminated', 'sigterm-consumer'});
  lsl_wait_file([prefix '.streaming'], 60);
  pause(3);
  pid = str2double(fileread([prefix '.pid']));
  system(sprintf('kill -TERM %d', pid));
  waited = tic();
  while process_alive(pid) && toc(waited) < 20
    pause(0.2);
  end
  ended = ~process_alive(pid);
  if ~ended
    system(sprintf('kill -KILL %d', pid));
  end
  fprintf('    SIGTERM: the process ended after %.1f s\n', toc(waited));
  expect_true(ended, 'SIGTERM ends the process within 20 s');
end

% ---- helpers ----

function expect_rows(failing, count)
  % Every row's failure at once, so that each is seen.
  expect_true(isempty(failing), sprintf('%d of %d rows fail:\n      %s', numel(failing), count, ...
                                        strjoin(failing, sprintf('\n      '))));
end

function payload = raw_payload(changes)
  % The gateway's outlet as a program without the toolbox opens it.
  f = lsl_fixture();
  payload = struct('name', 'Refused', 'source_id', 'Refused-1', 'sample_frequency_hz', 250, ...
                   'channels', struct('label', 'Fz', 'type', 'EEG', 'unit', 'uV'), 'library', f.liblsl);
  for k = 1:2:numel(changes)
    payload.(changes{k}) = changes{k + 1};
  end
end

function [id, message] = error_of(action)
  id = '';
  message = '';
  try
    action();
  catch err
    id = err.identifier;
    message = err.message;
  end
end

function open_with(library)
  vx_core_mex('lsl_open', setfield(raw_payload({}), 'library', library)); %#ok<SFLD>
end

function path = libm()
  [~, path] = system('/sbin/ldconfig -p | awk ''/libm\.so\.6 .*x86-64/ {print $NF; exit}''');
  path = strtrim(path);
  if isempty(path)
    path = '/lib/x86_64-linux-gnu/libm.so.6';
  end
end

function path = realpath_of(file)
  [~, path] = system(sprintf('readlink -f ''%s''', file));
  path = strtrim(path);
end

function fresh_process_error(mex_dir, library)
  % The identifier a new Octave, which has no liblsl yet, gets for LIBRARY.
  code = sprintf(['addpath(''%s''); try, vx_core_mex(''lsl_open'', struct(''name'', ''x'', ''source_id'', ''x'', ' ...
                  '''sample_frequency_hz'', 250, ''channels'', struct(''label'', ''a'', ''type'', ''b'', ''unit'', ''c''), ' ...
                  '''library'', ''%s'')); disp(''opened''); catch e, disp(e.identifier); end'], mex_dir, library);
  [~, out] = system(sprintf('octave-cli --no-gui --norc --quiet --eval "%s" 2>&1', code));
  lines = strsplit(strtrim(out), sprintf('\n'));
  error(strtrim(lines{end}), 'the fresh process said: %s', out);
end

function r = open_toolbox(device, options)
  f = lsl_fixture();
  vx_connect(device);
  r = vx_lsl_open('Library', f.liblsl, options{:});
end

function r = rate_change(change)
  % The status after CHANGE, with the outlet open at 250 Hz.
  f = lsl_fixture();
  vx_connect('LYX-91E4');
  vx_lsl_open('SampleRate', 250, 'Library', f.liblsl);
  change();
  r = vx_core_mex('lsl_status');
  vx_stop();
end

function r = close_everything()
  f = lsl_fixture();
  vx_connect('TERN-3F1A');
  vx_lsl_open('Name', 'Closed', 'Library', f.liblsl);
  sender = lsl_start_program('lsl_marker_sender', {'CloseStimuli', '1', '0', 'close-stimuli'});
  vx_lsl_subscribe('Name', 'CloseStimuli', 'Timeout', 30);
  vx_core_mex('close');
  r = vx_core_mex('lsl_status');
  lsl_wait_file([sender '.done'], 30);
end

function alive = process_alive(pid)
  alive = system(sprintf('kill -0 %d 2>/dev/null', pid)) == 0 && ...
          system(sprintf('grep -q "^State:.*Z" /proc/%d/status 2>/dev/null', pid)) ~= 0;
end

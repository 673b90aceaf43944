function tests = test_tb_options()
% TEST_TB_OPTIONS  Every function's options are read one way, refused in one shape.
  tests = {@every_function_refuses_misused_options_alike, @every_function_with_options_is_in_the_table, ...
           @options_take_any_case_and_the_last_pair_wins, @the_live_view_refuses_at_the_call_what_it_cannot_show, ...
           @without_a_display_the_live_view_needs_a_duration};
end

function rows = option_table()
  % function, its accepted option names in the help's spelling, and a call
  % that puts the options given to it after the function's fixed arguments.
  % Options are read before anything else happens: no headset is needed.
  not_a_recording = struct();
  rows = {
    'vx_annotate',       {'At', 'Sample'},                             @(o) vx_annotate('x', o{:})
    'vx_build',          {'SdkDir', 'OutDir', 'SimBuildDir', 'CMake'}, @(o) vx_build(o{:})
    'vx_connect',        {'Labels'},                                   @(o) vx_connect('WREN-C40E', o{:})
    'vx_plot_recording', {'Seconds', 'Spacing', 'File', 'Visible'},    @(o) vx_plot_recording(not_a_recording, o{:})
    'vx_read',           {'Duration'},                                 @(o) vx_read(0, o{:})
    'vx_record',         {'File', 'Overwrite', 'KeepData', 'Annotations', 'OnBlock', 'Reconnect', 'Progress', ...
                          'BufferChunks', 'ReadTimeout', 'PatientId', 'PatientName', 'RecordingId', ...
                          'Technician', 'Markers'},                               @(o) vx_record(1, o{:})
    'vx_plot_spectrum',  {'MaxHz', 'File', 'Visible'},                 @(o) vx_plot_spectrum(not_a_recording, o{:})
    'vx_save',           {'PatientId', 'PatientName', 'RecordingId', 'Technician', 'Overwrite'}, ...
                                                                       @(o) vx_save(not_a_recording, 'x.edf', o{:})
    'vx_save_bids',      {'Subject', 'Task', 'Session', 'Acquisition', 'Run', 'Format', 'PowerLineFrequency', 'EEGReference', ...
                          'DatasetName', 'Overwrite'},                 @(o) vx_save_bids(not_a_recording, 'x', o{:})
    'vx_set_channel',    {'Enabled', 'Gain', 'Bias'},                  @(o) vx_set_channel(1, o{:})
    'vx_scope',          {'Seconds', 'Scale', 'Spectrum', 'Duration', 'FrameRate', 'Points', 'Visible', ...
                          'Quality', 'HighPass', 'Notch', 'Channels', 'Motion'}, @(o) vx_scope(o{:})
    'vx_signal_quality', {'FlatRms', 'RailShare', 'RailMargin', 'LineRatio', 'NoisyRms', 'MaxDrift', ...
                          'LineFrequency', 'Band', 'Gains'},           @(o) vx_signal_quality(not_a_recording, o{:})
    'vx_start',          {'SampleRate', 'BufferChunks'},               @(o) vx_start(o{:})
    'vx_rehearse',       {'Device', 'SampleRate', 'Seed', 'Timing', 'Faults', 'TimeLimit', 'Folder', 'Figure', ...
                          'Print', 'MexDir'},                          @(o) vx_rehearse({'rest_session'}, o{:})
    'vx_lsl_open',       {'Name', 'SourceId', 'Format', 'SampleRate', 'Buffer', 'Layout', 'CapSize', 'Reference', 'Library'}, @(o) vx_lsl_open(o{:})
    'vx_lsl_subscribe',  {'Name', 'Type', 'Timeout', 'Buffer', 'Library'}, @(o) vx_lsl_subscribe(o{:})
  };
end

function every_function_refuses_misused_options_alike()
  % A misspelt name (the first accepted one with a letter doubled), an odd
  % count and a value of the wrong kind (a struct, which no option takes):
  % the same three message shapes from every function.
  rows = option_table();
  for k = 1:size(rows, 1)
    [fname, names, call] = rows{k, :};
    accepted = strjoin(names, ', ');
    misspelt = [names{1} names{1}(end)];
    expect_error(@() call({misspelt, 1}), 'vexora:mex:invalidArgument', ...
                 sprintf('%s: unknown option "%s"; accepted: %s.', fname, misspelt, accepted));
    expect_error(@() call({names{end}}), 'vexora:mex:invalidArgument', ...
                 sprintf('%s: options come in name-value pairs; accepted: %s.', fname, accepted));
    expect_error(@() call({7, 1}), 'vexora:mex:invalidArgument', ...
                 sprintf('%s: unknown option (a double, not a name); accepted: %s.', fname, accepted));
    for n = 1:numel(names)
      err = expect_error(@() call({names{n}, struct('x', 1)}), 'vexora:mex:invalidArgument');
      expect_true(strncmp(err.message, sprintf('%s: %s must be ', fname, names{n}), numel(fname) + numel(names{n}) + 10), ...
                  sprintf('%s refuses a struct as %s naming both: %s', fname, names{n}, err.message));
    end
  end
end

function every_function_with_options_is_in_the_table()
  % Each public function whose signature ends in varargin reads options, so
  % a new one cannot be left out of the table above.
  folder = fullfile(fileparts(fileparts(fileparts(mfilename('fullpath')))), 'toolbox');
  listing = dir(fullfile(folder, 'vx_*.m'));
  rows = option_table();
  for k = 1:numel(listing)
    text = fileread(fullfile(folder, listing(k).name));
    first = regexp(text, '^[^\n]*', 'match', 'once');
    [~, fname] = fileparts(listing(k).name);
    takes = ~isempty(regexp(first, 'varargin\)\s*$', 'once'));
    expect_equal(takes, any(strcmp(fname, rows(:, 1))), [fname ': in the option table exactly when it takes options']);
  end
end

function options_take_any_case_and_the_last_pair_wins()
  vx_connect('WREN-C40E');
  b = vx_start('samplerate', 500, 'BUFFERCHUNKS', 300);
  expect_equal([b.rate, b.buffer_chunks], [500, 300], 'names in any case');
  stop_quietly();
  b = vx_start('BufferChunks', 300, 'BufferChunks', 400);
  expect_equal(b.buffer_chunks, 400, 'the last of two pairs');
  stop_quietly();
  b = vx_start('BufferChunks', []);
  expect_true(b.buffer_chunks >= 256, 'an empty value is the default');
  stop_quietly();
end

function the_live_view_refuses_at_the_call_what_it_cannot_show()
  % A span whose buffer memory cannot hold, and options of the check that
  % are misspelt or malformed: refused by the call, in the loop form and
  % when the callback form is made, before a stream starts or a figure
  % opens. The spans are asked for in a process of its own with 2 GB of
  % address space, so a view that did allocate them fails there.
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  setup = {sprintf('addpath(''%s'');', fileparts(which('vx_scope'))), ...
           sprintf('addpath(''%s'');', fileparts(which('vx_core_mex')))};
  r = run_in_fresh_host(folder, [setup, {
    'vx_connect(''TERN-3F1A''); map = vx_channel_map(); status = vx_status();'
    'r.eeg = sum(strcmp(map.kinds, ''EEG'')); r.rate = status.rate; r.ids = {}; r.messages = {};'
    'for form = {{}, {''callback''}}'
    '  try'
    '    vx_scope(form{1}{:}, ''Seconds'', 1e6, ''Visible'', false, ''Duration'', 1); r.ids{end + 1} = ''none'';'
    '  catch err'
    '    r.ids{end + 1} = err.identifier; r.messages{end + 1} = err.message;'
    '  end'
    'end'
    'r.figures = numel(findobj(0, ''Tag'', ''vx_scope'')); s = vx_core_mex(''is_streaming''); r.streaming = s.streaming;'
    'vx_close();'
  }'], 2e6);
  expect_equal(r.ids, repmat({'vexora:mex:invalidArgument'}, 1, 2), 'a span of 1e6 s refused in both forms');
  largest = floor(2 ^ 30 / (8 * r.eeg * r.rate));
  for k = 1:numel(r.messages)
    expect_true(~isempty(strfind(r.messages{k}, sprintf('give ''Seconds'' of at most %d.', largest))), ...
                ['the message gives the longest span that fits: ' r.messages{k}]);
  end
  expect_true(8 * r.eeg * round(largest * r.rate) <= 2 ^ 30 && 8 * r.eeg * round((largest + 1) * r.rate) > 2 ^ 30, ...
              sprintf('%d s is the longest span within 1 GB', largest));
  expect_equal([r.figures, r.streaming], [0, false], 'a refused span opens no figure and starts no stream');

  vx_connect('TERN-3F1A');
  names = {'FlatRms', 'RailShare', 'RailMargin', 'LineRatio', 'NoisyRms', 'MaxDrift', 'LineFrequency', 'Band', 'Gains'};
  map = vx_channel_map();
  eeg = sum(strcmp(map.kinds, 'EEG'));
  % form, the check's options, the message
  cases = {
    {},           {'FlatRmss', 1},     sprintf('vx_scope: Quality: unknown option "FlatRmss"; accepted: %s.', strjoin(names, ', '))
    {'callback'}, {'FlatRmss', 1},     sprintf('vx_scope: Quality: unknown option "FlatRmss"; accepted: %s.', strjoin(names, ', '))
    {'callback'}, {'Band', [40, 1]},   'vx_scope: Quality: Band must be [LOW HIGH] in Hz with 0 <= LOW < HIGH.'
    {'callback'}, {'Gains', [1, 2]},   sprintf('vx_scope: Quality''s Gains must hold one gain per EEG channel (%d).', eeg)
  };
  cases = [cases(:, 1), cellfun(@(q) {'Quality', q}, cases(:, 2), 'UniformOutput', false), cases(:, 3)];
  % The channels shown and the display filter: what the headset (TERN: 4
  % EEG channels at 250 Hz) has, not only their form.
  labels = strjoin(map.labels(strcmp(map.kinds, 'EEG')), ', ');
  cases = [cases; {
    {},           {'Channels', {'AF7', 'Cz', 'tp9', 'Oz'}}, ['vx_scope: Channels names no EEG channel "Cz", "Oz"; ' ...
                                                              'the EEG channels: ' labels '.']
    {'callback'}, {'Channels', {'AccX'}}, ['vx_scope: Channels names no EEG channel "AccX"; the EEG channels: ' labels '.']
    {'callback'}, {'Channels', [2, 5]},   sprintf(['vx_scope: Channels 5: the headset has %d EEG channels; give ' ...
                                                   'indices 1 to %d or labels.'], eeg, eeg)
    {},           {'Channels', {'AF7', 'af7'}}, 'vx_scope: Channels names a channel twice; give each once.'
    {'callback'}, {'Channels', 0},        'vx_scope: Channels must be labels (a cell array of texts) or indices of the EEG channels.'
    {},           {'HighPass', 125},      'vx_scope: HighPass must be under half the sample rate (125 Hz), in Hz.'
    {'callback'}, {'HighPass', -1},       'vx_scope: HighPass must be a positive number.'
    {'callback'}, {'Notch', 55},          'vx_scope: Notch must be one of 50, 60.'
  }];
  for k = 1:size(cases, 1)
    [form, given, message] = cases{k, :};
    expect_error(@() vx_scope(form{:}, given{:}, 'Visible', false, 'Duration', 1), ...
                 'vexora:mex:invalidArgument', message);
    state = vx_core_mex('is_streaming');
    expect_equal([numel(findobj(0, 'Tag', 'vx_scope')), state.streaming], [0, false], ...
                 [message ': no figure opened, no stream started']);
  end
end

function without_a_display_the_live_view_needs_a_duration()
  % In a process without DISPLAY nothing could close the view's window: the
  % loop form without a finite Duration is refused at once, before a stream
  % starts or a figure opens; with one it draws invisibly for that long,
  % and the callback form is made as ever. The process is ended after 60 s,
  % so a view that loops for ever fails here instead of holding the tests.
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  setup = {sprintf('addpath(''%s'');', fileparts(which('vx_scope'))), ...
           sprintf('addpath(''%s'');', fileparts(which('vx_core_mex'))), 'setenv(''DISPLAY'', '''');'};
  r = run_in_fresh_host(folder, [setup, {
    'vx_connect(''TERN-3F1A''); r.ids = {}; r.messages = {}; r.seconds = [];'
    'for given = {{}, {''Spectrum'', true, ''Duration'', Inf}}'
    '  began = tic;'
    '  try'
    '    vx_scope(given{1}{:}); r.ids{end + 1} = ''none'';'
    '  catch err'
    '    r.ids{end + 1} = err.identifier; r.messages{end + 1} = err.message;'
    '  end'
    '  r.seconds(end + 1) = toc(began);'
    'end'
    'r.figures = numel(findobj(0, ''Tag'', ''vx_scope'')); s = vx_core_mex(''is_streaming''); r.streaming = s.streaming;'
    's = vx_scope(''Duration'', 1); r.ended = s.ended; r.frames = s.frames; r.visible = get(s.figure, ''Visible'');'
    'f = vx_scope(''callback''); r.callback = class(f);'
    'vx_close();'
  }'], [], 60);
  expect_equal(r.ids, repmat({'vexora:scope:noDisplay'}, 1, 2), 'refused without a Duration, in Octave without DISPLAY');
  for k = 1:numel(r.messages)
    expect_true(~isempty(strfind(r.messages{k}, 'give ''Duration''')) && ~isempty(strfind(r.messages{k}, 'display')), ...
                ['the message says what to do: ' r.messages{k}]);
  end
  expect_true(all(r.seconds < 5), sprintf('refused at once (%s s)', mat2str(r.seconds, 2)));
  expect_equal([r.figures, r.streaming], [0, false], 'a refused view opens no figure and starts no stream');
  expect_equal({r.ended, r.visible}, {'duration', 'off'}, 'with a Duration it draws invisibly and returns');
  expect_true(r.frames >= 3, sprintf('frames were drawn (%d)', r.frames));
  expect_equal(r.callback, 'function_handle', 'the callback form is made without a display');
end

function stop_quietly()
  % Asked for its result, vx_stop drops the packets not read without a warning.
  result = vx_stop(); %#ok<NASGU>
end

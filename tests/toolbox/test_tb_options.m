function tests = test_tb_options()
% TEST_TB_OPTIONS  Every function's options are read one way, refused in one shape.
  tests = {@every_function_refuses_misused_options_alike, @every_function_with_options_is_in_the_table, ...
           @options_take_any_case_and_the_last_pair_wins};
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
    'vx_save_bids',      {'Subject', 'Task', 'Session', 'Run', 'Format', 'PowerLineFrequency', 'EEGReference', ...
                          'DatasetName', 'Overwrite'},                 @(o) vx_save_bids(not_a_recording, 'x', o{:})
    'vx_set_channel',    {'Enabled', 'Gain', 'Bias'},                  @(o) vx_set_channel(1, o{:})
    'vx_scope',          {'Seconds', 'Scale', 'Spectrum', 'Duration', 'FrameRate', 'Points', 'Visible', ...
                          'Quality'},                                  @(o) vx_scope(o{:})
    'vx_signal_quality', {'FlatRms', 'RailShare', 'RailMargin', 'LineRatio', 'NoisyRms', 'MaxDrift', ...
                          'LineFrequency', 'Band', 'Gains'},           @(o) vx_signal_quality(not_a_recording, o{:})
    'vx_start',          {'SampleRate', 'BufferChunks'},               @(o) vx_start(o{:})
    'vx_lsl_open',       {'Name', 'SourceId', 'Format', 'SampleRate', 'Library'}, @(o) vx_lsl_open(o{:})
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

function stop_quietly()
  % Asked for its result, vx_stop drops the packets not read without a warning.
  result = vx_stop(); %#ok<NASGU>
end

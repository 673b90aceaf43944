function tests = test_help()
% TEST_HELP  help vx_core_mex and help vx_sim print their text, and the help
% files beside the MEX files never stand in for them.
  tests = {@core_help_lists_every_command, @sim_help_lists_every_command, ...
           @mex_files_run_and_help_files_sit_beside_them, @help_file_alone_says_how_to_build, ...
           @reference_lists_result_fields_in_order, @reference_table_of_models_is_the_gateways};
end

function core_help_lists_every_command()
  names = table_names(fullfile('gateway', 'command_table.cpp'), '\{"(\w+)", Payload::');
  rows = regexp(source_text(fullfile('gateway', 'command_table.cpp')), ...
                '\{"[^"]*", Payload::\w+, handle\w+\}', 'match');
  expect_true(~isempty(rows), 'the command table''s rows are found');
  expect_equal(numel(names), numel(rows), 'command names read from the table');
  text = evalc('help vx_core_mex');
  expect_true(~isempty(strfind(text, 'VX_CORE_MEX  ')), 'the H1 line is printed');
  for k = 1:numel(names)
    % Each command opens a line of the command list, quoted.
    listed = regexp(text, ['^\s+''' names{k} '''\s'], 'once', 'lineanchors');
    expect_true(~isempty(listed), sprintf('help vx_core_mex lists ''%s''', names{k}));
  end
end

function sim_help_lists_every_command()
  source = fullfile('sim', 'mex', 'vx_sim.cpp');
  names = table_names(source, '\{"(\w+)", \d+, \d+, cmd\w+\}');
  handlers = regexp(source_text(source), 'void cmd\w+\(Call&', 'match');
  expect_equal(numel(names), numel(handlers), 'vx_sim command names read from the table');
  text = evalc('help vx_sim');
  expect_true(~isempty(strfind(text, 'VX_SIM  ')), 'the H1 line is printed');
  for k = 1:numel(names)
    listed = strfind(text, ['vx_sim(''' names{k} '''']);
    expect_true(~isempty(listed), sprintf('help vx_sim lists vx_sim(''%s'', ...)', names{k}));
  end
end

function mex_files_run_and_help_files_sit_beside_them()
  for name = {'vx_core_mex', 'vx_sim'}
    found = which(name{1});
    [folder, ~, ext] = fileparts(found);
    expect_equal(ext, ['.' mexext()], sprintf('%s resolves to the MEX file', name{1}));
    expect_true(isfile(fullfile(folder, [name{1} '.m'])), ...
                sprintf('%s.m sits beside %s', name{1}, found));
  end
  status = vx_core_mex('status');
  expect_equal(status.backend, 'vexora-matlab-api', 'vx_core_mex(''status'') runs the MEX file');
  expect_equal(numel(vx_sim('functions')), 33, 'vx_sim(''functions'') runs the MEX file');
end

function help_file_alone_says_how_to_build()
  alone = tempname();
  mkdir(alone);
  cleanup = onCleanup(@() remove_folder(alone));
  for name = {'vx_core_mex', 'vx_sim'}
    copyfile(fullfile(fileparts(which(name{1})), [name{1} '.m']), alone);
  end
  r = run_in_fresh_host(alone, {
    sprintf('addpath(''%s'');', alone)
    'r = struct();'
    'try, vx_core_mex(''status''); r.core = ''no error''; catch err, r.core = err.identifier; r.core_message = err.message; end'
    'try, vx_sim(''reset''); r.sim = ''no error''; catch err, r.sim = err.identifier; r.sim_message = err.message; end'
  });
  expect_equal(r.core, 'vexora:mex:notBuilt', 'vx_core_mex.m without its MEX file');
  expect_equal(r.sim, 'vexora:mex:notBuilt', 'vx_sim.m without its MEX file');
  expect_true(~isempty(strfind(r.core_message, 'vx_build(')), 'the message names vx_build');
  expect_true(~isempty(strfind(r.sim_message, 'vx_build(')), 'the message names vx_build');
end

function reference_lists_result_fields_in_order()
  % Every command once, on the first simulated device.
  r.status = vx_core_mex('status');
  r.ping = vx_core_mex('ping');
  r.init = vx_core_mex('init');
  r.scan = vx_core_mex('scan');
  r.connect = vx_core_mex('connect', struct('device_name', r.scan.devices(1).name));
  r.is_connected = vx_core_mex('is_connected');
  r.is_streaming = vx_core_mex('is_streaming');
  r.get_device_info = vx_core_mex('get_device_info');
  r.get_device_features = vx_core_mex('get_device_features');
  r.get_battery_info = vx_core_mex('get_battery_info');
  r.set_channel_enabled = vx_core_mex('set_channel_enabled', struct('channel_id', 0, 'enabled', true));
  r.set_channel_gain = vx_core_mex('set_channel_gain', struct('channel_id', 0, 'gain_mode', 2));
  r.set_channel_bias = vx_core_mex('set_channel_bias', struct('channel_id', 0, 'polarity', 1));
  r.set_sample_rate = vx_core_mex('set_sample_rate', struct('rate_hz', 250));
  r.load_config = vx_core_mex('load_config');
  r.start_stream = vx_core_mex('start_stream');
  r.read_chunk = vx_core_mex('read_chunk', struct('timeout_ms', 5000));
  r.clock = vx_core_mex('clock');
  r.clock_fit = vx_core_mex('clock_fit');
  r.set_link_latency = vx_core_mex('set_link_latency', struct('latency_ms', 9));
  r.buffer_high_water = vx_core_mex('buffer_high_water');
  r.device_models = vx_core_mex('device_models');
  % Without liblsl (this tier): the commands that need none.
  r.lsl_status = vx_core_mex('lsl_status');
  r.lsl_close = vx_core_mex('lsl_close');
  r.lsl_unsubscribe = vx_core_mex('lsl_unsubscribe');
  r.stop_stream = vx_core_mex('stop_stream');
  r.annotate = vx_core_mex('annotate', struct('message', 'mark'));
  r.get_annotations = vx_core_mex('get_annotations');
  r.clear_annotations = vx_core_mex('clear_annotations');
  r.disconnect = vx_core_mex('disconnect');
  r.close = vx_core_mex('close');
  % The structures of docs/commands.md, by their headings.
  r.config = r.init.config;
  r.version = r.init.core_version;
  r.device_info = r.connect.device_info;
  r.device_features = r.connect.device_features;
  r.battery_info = r.get_battery_info.battery_info;
  r.meta = r.read_chunk.meta;
  r.named_codes = r.set_channel_gain.gain_mode;

  sections = reference_sections();
  keys = fieldnames(r);
  for k = 1:numel(keys)
    expect_true(isfield(sections, keys{k}), sprintf('docs/commands.md has a section on %s', keys{k}));
    rows = sections.(keys{k});
    value = r.(keys{k});
    value = value(1);   % a struct array: its first element
    expect_equal(strjoin(rows(:, 1)', ', '), strjoin(fieldnames(value)', ', '), ...
                 sprintf('the fields of %s in docs/commands.md', keys{k}));
    for f = 1:size(rows, 1)
      actual = class(value.(rows{f, 1}));
      documented = regexp(rows{f, 2}, '^\w+', 'match', 'once');
      may_be_empty = ~isempty(strfind(rows{f, 2}, ' or `[]`')) && isempty(value.(rows{f, 1}));
      expect_true(strcmp(actual, documented) || may_be_empty, ...
                  sprintf('%s.%s is %s, documented as %s', keys{k}, rows{f, 1}, actual, rows{f, 2}));
    end
  end
end

function reference_table_of_models_is_the_gateways()
  % The table of models in docs/commands.md, row by row, against the
  % command's result: adding a model is its row there and here.
  text = source_text(fullfile('docs', 'commands.md'));
  rows = regexp(text, '(?m)^\| (\d+) \| (\w+) \| ([\d ]+) \|([^|]*)\| ([\dNa ]+) \| ([\d.]+) \|$', 'tokens');
  models = vx_core_mex('device_models');
  expect_equal(numel(rows), numel(models), 'one documented row per model');
  for k = 1:min(numel(rows), numel(models))
    row = rows{k};
    m = models(k);
    what = sprintf('the documented row of %s', m.name);
    expect_equal(str2double(row{1}), m.code, [what ': code']);
    expect_equal(row{2}, m.name, [what ': name']);
    expect_equal(str2num(row{3}), m.rates_hz, [what ': rates']); %#ok<ST2NM>
    expect_equal(strtrim(row{4}), strjoin(m.sites, ' '), [what ': sites']);
    expect_true(isequaln(str2num(row{5}), m.full_scale), [what ': full scale']); %#ok<ST2NM>
    expect_equal(str2double(row{6}), m.link_latency_ms, [what ': link latency']);
  end
end

% ---- helpers ----

% The first "| field | class | value |" table of every ### section of
% docs/commands.md, as N-by-2 cells of field names and classes, under the
% names of the section's heading ("`status`, `ping`" gives status and ping;
% "Named codes" gives named_codes).
function sections = reference_sections()
  lines = regexp(source_text(fullfile('docs', 'commands.md')), '\n', 'split');
  sections = struct();
  names = {};
  in_table = false;
  for k = 1:numel(lines)
    line = lines{k};
    if strncmp(line, '### ', 4)
      names = regexp(line, '`(\w+)`', 'tokens');
      names = cellfun(@(t) t{1}, names, 'UniformOutput', false);
      if isempty(names)
        names = {lower(strrep(strtrim(line(5:end)), ' ', '_'))};
      end
      in_table = false;
      rows = cell(0, 2);
    elseif strcmp(line, '| field | class | value |') && ~isempty(names) && ~isfield(sections, names{1})
      in_table = true;
    elseif in_table && strncmp(line, '| `', 3)
      cells = strtrim(regexp(line(2:end), '\|', 'split'));
      rows(end + 1, :) = {strrep(cells{1}, '`', ''), cells{2}}; %#ok<AGROW>
    elseif in_table && ~strncmp(line, '|---', 4)
      for n = 1:numel(names)
        sections.(names{n}) = rows;
      end
      in_table = false;
    end
  end
end

function names = table_names(relative, pattern)
  tokens = regexp(source_text(relative), pattern, 'tokens');
  names = cellfun(@(t) t{1}, tokens, 'UniformOutput', false);
end

function text = source_text(relative)
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  text = fileread(fullfile(root, relative));
end


function o = rehearse_options(script, args)
% REHEARSE_OPTIONS  VX_REHEARSE's script and options, checked, in their plain form.
%   O = REHEARSE_OPTIONS(SCRIPT, ARGS) checks SCRIPT (a script file, or a
%   cell {FUNCTION, ARGS...}) and the name-value pairs ARGS, and gives the
%   fields script (the file's absolute path, '' for a function), call
%   (the function's name and arguments, {} for a file), name (for the
%   report) and one field per option (see VX_REHEARSE).
  o = check_options('vx_rehearse', {
    'Device',     '',    {'text'}
    'SampleRate', [],    {'positive'}
    'Seed',       1,     {'count', 0, 2^53}
    'Timing',     {},    @timing_of
    'Faults',     {},    @faults_of
    'TimeLimit',  120,   {'number', 1, 86400}
    'Folder',     '',    {'text'}
    'Figure',     true,  {}
    'Print',      true,  {'flag'}
    'MexDir',     '',    {'text'}
  }, args);
  o.call = {};
  o.script = '';
  if iscell(script) && ~isempty(script) && (ischar(script{1}) || isa(script{1}, 'function_handle'))
    o.call = script;
    if isa(script{1}, 'function_handle')
      o.call{1} = func2str(script{1});
    end
    o.name = o.call{1};
  elseif ischar(script) && ~isempty(script)
    found = script;
    if ~isfile(found)
      found = which(script);   % a script on the path, by its name
    end
    if isempty(found) || ~isfile(found)
      check_misuse('vx_rehearse', 'SCRIPT "%s" is not a script file.', script);
    end
    o.script = file_absolute(found);
    [~, o.name] = fileparts(o.script);
  else
    check_misuse('vx_rehearse', 'SCRIPT must be a script file or a cell {FUNCTION, ARGS...}.');
  end
  if isempty(o.Folder)
    o.Folder = tempname();
  end
  o.Folder = file_absolute(o.Folder);
  if ischar(o.Figure) && ~isempty(o.Figure)
    o.Figure = file_absolute(o.Figure);
  end
  if isequal(o.Figure, true)
    o.Figure = fullfile(o.Folder, 'rehearsal.png');   % not given
  elseif ~ischar(o.Figure)
    check_misuse('vx_rehearse', 'Figure must be the name of a PNG file, or '''' for none.');
  end
end

function t = timing_of(value)
  % Name-value pairs of the simulated link's properties.
  names = {'realistic_timing', 'clock_drift_ppm', 'latency_ms', 'jitter_ms', 'stall_ms', 'stall_every_s', ...
           'bunch_packets'};
  if ~iscell(value) || mod(numel(value), 2) ~= 0
    check_misuse('vx_rehearse', 'Timing must be name-value pairs of %s.', strjoin(names, ', '));
  end
  for k = 1:2:numel(value)
    if ~ischar(value{k}) || ~any(strcmp(value{k}, names))
      check_misuse('vx_rehearse', 'Timing names one of %s.', strjoin(names, ', '));
    end
    if ~(isnumeric(value{k + 1}) || islogical(value{k + 1}))
      check_misuse('vx_rehearse', 'Timing''s %s must be a number.', value{k});
    end
  end
  t = value;
end

function rows = faults_of(value)
  % Rows {TIME_S, WHAT, ...}: an N-by-M cell (shorter rows padded with []),
  % or a cell of row cells; each row a cell of its own.
  % what, the parameters it takes at least and at most
  table = {'link_lost', 0, 1; 'stall', 1, 1; 'bunch', 2, 2; 'battery', 1, 1; 'contact', 2, 2; 'power_off', 0, 0};
  kinds = table(:, 1)';
  rows = {};
  if isempty(value)
    return;
  end
  if ~iscell(value)
    check_misuse('vx_rehearse', 'Faults must be rows {TIME_S, WHAT, ...}.');
  end
  if iscell(value{1})
    rows = reshape(value, 1, []);
  else
    for r = 1:size(value, 1)
      row = value(r, :);
      rows{end + 1} = row(~cellfun(@isempty, row)); %#ok<AGROW>
    end
  end
  for r = 1:numel(rows)
    row = rows{r};
    if numel(row) < 2 || ~isnumeric(row{1}) || ~isscalar(row{1}) || ~ischar(row{2}) || ~any(strcmp(row{2}, kinds))
      check_misuse('vx_rehearse', 'Faults row %d must be {TIME_S, WHAT, ...} with WHAT one of %s.', r, ...
                   strjoin(kinds, ', '));
    end
    kind = strcmp(kinds, row{2});
    if numel(row) - 2 < table{kind, 2} || numel(row) - 2 > table{kind, 3}
      check_misuse('vx_rehearse', 'Faults row %d: ''%s'' takes %d to %d parameters (see help vx_rehearse).', r, ...
                   row{2}, table{kind, 2}, table{kind, 3});
    end
  end
end

function opts = check_options(fname, table, args)
% CHECK_OPTIONS  Read a function's name-value options against its table.
%   OPTS = CHECK_OPTIONS(FNAME, TABLE, ARGS) reads the name-value pairs of the
%   cell ARGS against TABLE, an N-by-3 cell with one row per option:
%     name     the option as the help spells it (ARGS may use any case)
%     default  its value when ARGS does not give it; never checked
%     check    how a given value is checked and put in its plain form:
%              {KIND, ...} for CHECK_VALUE(FNAME, name, value, KIND, ...), a
%              function handle F (value = F(value), raising CHECK_MISUSE in the
%              shape of CHECK_VALUE's messages), or {} to take it as given
%   OPTS has one field per row, named as the row. A value given empty for
%   an option whose default is empty counts as not given. The last of two
%   pairs of one name wins.
%
%   Misuse is 'vexora:mex:invalidArgument' (CHECK_MISUSE), in one of three
%   shapes, the first two listing the names TABLE accepts:
%     FNAME: unknown option "NAME"; accepted: A, B, C.
%     FNAME: options come in name-value pairs; accepted: A, B, C.
%     FNAME: NAME must be ...                      (CHECK_VALUE's message)
  names = table(:, 1);
  opts = cell2struct(table(:, 2), names, 1);
  if isempty(args)
    return;
  end
  if mod(numel(args), 2) ~= 0
    check_misuse(fname, 'options come in name-value pairs; accepted: %s.', accepted(names));
  end
  for k = 1:2:numel(args)
    row = find(strcmpi(option_name(args{k}), names), 1);
    if isempty(row)
      check_misuse(fname, 'unknown option %s; accepted: %s.', shown(args{k}), accepted(names));
    end
    value = args{k + 1};
    check = table{row, 3};
    if isempty(value) && isempty(table{row, 2})
      value = table{row, 2};   % empty: not given
    elseif isa(check, 'function_handle')
      value = check(value);
    elseif ~isempty(check)
      value = check_value(fname, names{row}, value, check{:});
    end
    opts.(names{row}) = value;
  end
end

function name = option_name(name)
  if isa(name, 'string') && isscalar(name)
    name = char(name);
  elseif ~(ischar(name) && isrow(name))
    name = '';   % matches no row
  end
end

function text = shown(name)
  if (ischar(name) && isrow(name)) || (isa(name, 'string') && isscalar(name))
    text = ['"' char(name) '"'];
  else
    text = sprintf('(a %s, not a name)', class(name));
  end
end

function text = accepted(names)
  text = strjoin(reshape(names, 1, []), ', ');
end

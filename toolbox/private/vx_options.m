function opts = vx_options(fname, defaults, args)
% VX_OPTIONS  Read name-value pairs over a struct of defaults.
%   OPTS = VX_OPTIONS(FNAME, DEFAULTS, ARGS) starts from the struct DEFAULTS
%   and overwrites its fields with the name-value pairs of the cell ARGS.
%   Names match the fields of DEFAULTS regardless of letter case. An odd
%   count, a name that is not text or a name that DEFAULTS lacks is an error
%   'vexora:mex:invalidArgument' naming FNAME and the names it accepts.
%   Values are not checked here: each function checks its own.
  opts = defaults;
  names = fieldnames(defaults);
  if mod(numel(args), 2) ~= 0
    vx_fail('invalidArgument', '%s: options come in name-value pairs (%s).', fname, accepted(names));
  end
  for k = 1:2:numel(args)
    name = args{k};
    if ~(ischar(name) && isrow(name)) && ~(isa(name, 'string') && isscalar(name))
      vx_fail('invalidArgument', '%s: option names are text; accepted: %s.', fname, accepted(names));
    end
    hit = find(strcmpi(char(name), names), 1);
    if isempty(hit)
      vx_fail('invalidArgument', '%s: unknown option "%s"; accepted: %s.', fname, char(name), accepted(names));
    end
    opts.(names{hit}) = args{k + 1};
  end
end

function text = accepted(names)
  if isempty(names)
    text = 'none';
  else
    text = strjoin(names', ', ');
  end
end

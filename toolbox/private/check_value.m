function value = check_value(fname, name, value, kind, varargin)
% CHECK_VALUE  Check one argument value and return it in its plain form.
%   VALUE = CHECK_VALUE(FNAME, NAME, VALUE, KIND, ...) raises
%   'vexora:mex:invalidArgument' (CHECK_MISUSE) with the message
%   "FNAME: NAME must be ..." unless VALUE is of KIND:
%     'flag'      a logical or numeric scalar 0 or 1 (returned as logical)
%     'number'    a real finite numeric scalar; with (LO, HI) within [LO, HI]
%     'positive'  a real finite numeric scalar above 0
%     'count'     a whole number within [LO, HI] (the next two arguments)
%     'text'      a non-empty character row or string scalar (returned as char)
%     'path'      a character row, '' or a string scalar (returned as char)
%     'member'    a numeric scalar among the values of the next argument
%     'choice'    a text among the texts of the next argument, in any letter
%                 case (returned as the list spells it)
%     'handle'    a function handle taking at most the next argument's
%                 count of inputs
  switch kind
    case 'flag'
      ok = (islogical(value) || isnumeric(value)) && isscalar(value) && isreal(value) && ...
           (value == 0 || value == 1);
      if ~ok
        check_misuse(fname, '%s must be true or false.', name);
      end
      value = logical(value);
    case 'number'
      ok = is_real_scalar(value) && isfinite(value);
      if ok && numel(varargin) == 2
        ok = value >= varargin{1} && value <= varargin{2};
      end
      if ~ok
        if numel(varargin) == 2
          check_misuse(fname, '%s must be a number from %g to %g.', name, varargin{1}, varargin{2});
        end
        check_misuse(fname, '%s must be a finite number.', name);
      end
      value = double(value);
    case 'positive'
      if ~(is_real_scalar(value) && isfinite(value) && value > 0)
        check_misuse(fname, '%s must be a positive number.', name);
      end
      value = double(value);
    case 'count'
      ok = is_real_scalar(value) && value == round(value) && value >= varargin{1} && value <= varargin{2};
      if ~ok
        check_misuse(fname, '%s must be a whole number from %d to %d.', name, varargin{1}, varargin{2});
      end
      value = double(value);
    case {'text', 'path'}
      if isa(value, 'string') && isscalar(value)
        value = char(value);
      end
      if strcmp(kind, 'path') && ischar(value) && isempty(value)
        value = '';
      elseif ~(ischar(value) && isrow(value))
        check_misuse(fname, '%s must be %s.', name, ifelse(strcmp(kind, 'text'), 'a non-empty text', 'a text'));
      end
    case 'member'
      allowed = varargin{1};
      if ~(is_real_scalar(value) && any(value == allowed))
        check_misuse(fname, '%s must be one of %s.', name, strjoin(arrayfun(@num2str, allowed, ...
                  'UniformOutput', false), ', '));
      end
      value = double(value);
    case 'choice'
      allowed = varargin{1};
      hit = [];
      if (ischar(value) && isrow(value)) || (isa(value, 'string') && isscalar(value))
        hit = find(strcmpi(char(value), allowed), 1);
      end
      if isempty(hit)
        check_misuse(fname, '%s must be one of ''%s''.', name, strjoin(allowed, ''', '''));
      end
      value = allowed{hit};
    case 'handle'
      if ~isa(value, 'function_handle')
        check_misuse(fname, '%s must be a function handle.', name);
      end
      if nargin(value) > varargin{1}
        check_misuse(fname, '%s must be a function of at most %d inputs; it takes %d.', name, varargin{1}, ...
                  nargin(value));
      end
  end
end

function ok = is_real_scalar(value)
  ok = isnumeric(value) && isscalar(value) && isreal(value);
end

function out = ifelse(condition, yes, no)
  if condition
    out = yes;
  else
    out = no;
  end
end

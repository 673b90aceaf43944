function value = vx_check(fname, name, value, kind, varargin)
% VX_CHECK  Check one argument value and return it in its plain form.
%   VALUE = VX_CHECK(FNAME, NAME, VALUE, KIND, ...) raises
%   'vexora:mex:invalidArgument' with a message naming FNAME and NAME
%   unless VALUE is of KIND:
%     'flag'      a logical or numeric scalar 0 or 1 (returned as logical)
%     'number'    a real finite numeric scalar; with (LO, HI) within [LO, HI]
%     'count'     a whole number; with (LO, HI) within [LO, HI]
%     'text'      a non-empty character row or string scalar (returned as char)
%     'member'    a numeric scalar among the values of the next argument
  switch kind
    case 'flag'
      ok = (islogical(value) || isnumeric(value)) && isscalar(value) && isreal(value) && ...
           (value == 0 || value == 1);
      if ~ok
        vx_fail('invalidArgument', '%s: %s must be true or false.', fname, name);
      end
      value = logical(value);
    case 'number'
      ok = isnumeric(value) && isscalar(value) && isreal(value) && isfinite(value);
      if ok && numel(varargin) == 2
        ok = value >= varargin{1} && value <= varargin{2};
      end
      if ~ok
        if numel(varargin) == 2
          vx_fail('invalidArgument', '%s: %s must be a number from %g to %g.', fname, name, varargin{1}, varargin{2});
        end
        vx_fail('invalidArgument', '%s: %s must be a finite number.', fname, name);
      end
      value = double(value);
    case 'count'
      ok = isnumeric(value) && isscalar(value) && isreal(value) && value == round(value) && ...
           value >= varargin{1} && value <= varargin{2};
      if ~ok
        vx_fail('invalidArgument', '%s: %s must be a whole number from %d to %d.', fname, name, varargin{1}, varargin{2});
      end
      value = double(value);
    case 'text'
      if isa(value, 'string') && isscalar(value)
        value = char(value);
      end
      if ~(ischar(value) && isrow(value) && ~isempty(value))
        vx_fail('invalidArgument', '%s: %s must be a non-empty text.', fname, name);
      end
    case 'member'
      allowed = varargin{1};
      ok = isnumeric(value) && isscalar(value) && isreal(value) && any(value == allowed);
      if ~ok
        vx_fail('invalidArgument', '%s: %s must be one of %s.', fname, name, strjoin(arrayfun(@num2str, allowed, ...
                'UniformOutput', false), ', '));
      end
      value = double(value);
  end
end

function vx_fail(what, message, varargin)
% VX_FAIL  Raise a misuse error with identifier vexora:mex:WHAT.
%   VX_FAIL(WHAT, MESSAGE, ARGS...) formats MESSAGE with ARGS as sprintf does
%   and raises it with the identifier 'vexora:mex:' WHAT: a toolbox function
%   misused is reported in the same area as the gateway misused. Device and
%   state errors that the toolbox detects itself are raised with error()
%   directly, in the gateway's own areas.
  error(['vexora:mex:' what], message, varargin{:});
end

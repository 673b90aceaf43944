function varargout = vx_gateway(varargin)
% VX_GATEWAY  A gateway command whose failure reaches the user in the toolbox's words.
%   [...] = VX_GATEWAY(COMMAND, ...) is VX_CORE_MEX(COMMAND, ...). A failure
%   is raised again with its identifier, the gateway's sentence without the
%   host's prefix, and after it what to do (vx_remedy).
  try
    [varargout{1:nargout}] = vx_core_mex(varargin{:});
  catch err
    error(struct('identifier', err.identifier, 'message', vx_remedy(err.identifier, vx_gateway_message(err)), ...
                 'stack', err.stack));
  end
end

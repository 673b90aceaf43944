function varargout = gateway_call(varargin)
% GATEWAY_CALL  A gateway command whose failure reaches the user in the toolbox's words.
%   [...] = GATEWAY_CALL(COMMAND, ...) is VX_CORE_MEX(COMMAND, ...). A failure
%   is raised again with its identifier, the gateway's sentence without the
%   host's prefix, and after it what to do (gateway_remedy).
  try
    [varargout{1:nargout}] = vx_core_mex(varargin{:});
  catch err
    error(struct('identifier', err.identifier, 'message', gateway_remedy(err.identifier, gateway_message(err)), ...
                 'stack', err.stack));
  end
end

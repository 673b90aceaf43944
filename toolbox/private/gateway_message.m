function message = gateway_message(err)
% GATEWAY_MESSAGE  The message of a gateway error without the host's prefix.
%   MESSAGE = GATEWAY_MESSAGE(ERR) returns ERR.message without the
%   "vx_core_mex: " that Octave puts in front of a MEX file's messages, so a
%   message the toolbox builds on reads the same in MATLAB and Octave.
  message = regexprep(err.message, '^vx_core_mex: ', '');
end

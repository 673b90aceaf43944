function err = expect_error(fn, identifier, message)
% EXPECT_ERROR  Fail unless calling FN raises an error with IDENTIFIER and MESSAGE.
%   Octave puts the MEX file's name in front of the message of an error raised
%   by a MEX file ("vx_core_mex: ..."); that prefix is not compared.
  try
    fn();
  catch err
    msg = regexprep(err.message, '^vx_core_mex: ', '');
    if ~strcmp(err.identifier, identifier)
      error('expect:identifier', 'identifier "%s" (message "%s"), expected "%s"', err.identifier, msg, identifier);
    end
    if nargin >= 3 && ~strcmp(msg, message)
      error('expect:message', 'message "%s", expected "%s"', msg, message);
    end
    return;
  end
  error('expect:noError', 'no error raised; expected %s', identifier);
end

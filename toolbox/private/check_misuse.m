function check_misuse(fname, message, varargin)
% CHECK_MISUSE  Raise the toolbox's one error for a function called wrongly.
%   CHECK_MISUSE(FNAME, MESSAGE, ARGS...) formats MESSAGE with ARGS as sprintf
%   does and raises it as 'vexora:mex:invalidArgument', the area of the
%   gateway's own misuse, behind "FNAME: " (nothing when FNAME is empty: a
%   helper that does not know which public function called it). Every misuse
%   the toolbox detects is raised here; its other errors have areas of their
%   own ('vexora:file:*', 'vexora:build:*', 'vexora:state:*').
  if isempty(fname)
    error('vexora:mex:invalidArgument', message, varargin{:});
  end
  error('vexora:mex:invalidArgument', ['%s: ' message], fname, varargin{:});
end

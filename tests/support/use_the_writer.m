function unload = use_the_writer(folder, modules)
% USE_THE_WRITER  Put the toolbox's file writer on the path for a test.
%   UNLOAD = USE_THE_WRITER(FOLDER) copies the writer's functions, private
%   to the toolbox, into FOLDER/writer and adds that to the path (a cd into
%   the private folder would drop relative path entries); clearing UNLOAD
%   takes it off the path again. Without UNLOAD it stays on the path.
%   USE_THE_WRITER(FOLDER, MODULES) copies the modules named (their
%   prefixes without the '_', with those they call) instead of the EDF+
%   writer's.
  copy = fullfile(folder, 'writer');
  if ~exist(copy, 'dir')
    mkdir(copy);
  end
  private = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'toolbox', 'private');
  % The writer's module and those it may call (README.md, Toolbox layout).
  if nargin < 2
    modules = {'edf', 'file', 'recording', 'text', 'clock', 'gateway', 'check'};
  end
  for module = modules
    copyfile(fullfile(private, [module{1} '_*.m']), copy);
  end
  addpath(copy);
  if nargout > 0
    unload = onCleanup(@() rmpath(copy));
  end
end

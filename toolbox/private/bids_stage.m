function stage = bids_stage(root)
% BIDS_STAGE  The staging folder inside ROOT, where a save writes every file before it moves them into place.
%   STAGE = BIDS_STAGE(ROOT) names the hidden folder ".vx_save_bids.RANDOM"
%   in ROOT and its folder "replaced", and notes which folders of ROOT's
%   path are missing; the caller makes them (mkdir of STAGE.replaced) once
%   its onCleanup with BIDS_STAGE_SETTLE holds STAGE, so an interrupt
%   cannot leave them behind. The staging folder is on ROOT's file
%   system, so a file or folder written there goes into the dataset by one
%   rename, and hidden, so the BIDS validator passes over it while it
%   exists. STAGE has:
%     root     ROOT
%     folder   the staging folder
%     replaced the folder in it that holds the dataset's files a save
%              replaces, until it has finished (BIDS_STAGE_KEEP)
%     made     the folders missing for ROOT, deepest first (removed again
%              when the save fails)
%     journal  a containers.Map (a handle, so the onCleanup of the caller
%              sees its changes): 'moves', the renames into the dataset in
%              the order made (BIDS_STAGE_MOVE), and 'committed', false
%              until the save has finished; BIDS_STAGE_SETTLE undoes the
%              moves of a save that did not
  made = {};
  at = root;
  while ~isempty(at) && exist(at, 'dir') ~= 7
    made{end + 1} = at; %#ok<AGROW>
    parent = fileparts(at);
    if strcmp(parent, at)
      break;
    end
    at = parent;
  end
  [~, random] = fileparts(tempname());
  folder = fullfile(root, ['.vx_save_bids.' regexprep(random, '[^A-Za-z0-9]', '')]);
  stage = struct('root', root, 'folder', folder, 'replaced', fullfile(folder, 'replaced'), 'made', {made}, ...
                 'journal', containers.Map());
  stage.journal('moves') = cell(0, 4);
  stage.journal('committed') = false;
end

function bids_stage_settle(stage)
% BIDS_STAGE_SETTLE  End a staged save: undo its moves unless it committed, and remove the staging folder.
%   BIDS_STAGE_SETTLE(STAGE) is the onCleanup of a save staged in STAGE
%   (BIDS_STAGE): it runs however the save ends, by returning, by an error
%   or by an interrupt (Ctrl-C) as the call unwinds. Unless STAGE's journal
%   is committed, the renames noted there are undone, the last first, so
%   the dataset is as it was; then the staging folder is removed with what
%   it holds (new files never moved, the replaced run's files, the copies
%   of shared files), and, for a save that did not commit, the folders
%   made for ROOT. Should an undoing rename fail, the staging folder stays
%   with what it holds, so nothing of the old dataset is lost, and a
%   warning ('vexora:file:restoreFailed') names it. Never raises; a second
%   call has nothing left to do.
  restored = true;
  if ~stage.journal('committed')
    moves = stage.journal('moves');
    for k = size(moves, 1):-1:1
      if exist(moves{k, 1}, 'file') ~= 0
        continue;   % its rename did not take place
      end
      try
        file_replace(moves{k, 3}, moves{k, 4});
      catch
        restored = false;
      end
    end
  end
  if ~restored
    warning('vexora:file:restoreFailed', ['The dataset "%s" could not be put back as it was; what it held is in ' ...
            '"%s": move it back by hand.'], stage.root, stage.folder);
    return;
  end
  if exist(stage.folder, 'dir') == 7
    remove_tree(stage.folder);
  end
  if ~stage.journal('committed')
    for k = 1:numel(stage.made)
      [~] = rmdir(stage.made{k});   % empty again: only what this save made
    end
  end
end

function remove_tree(folder)
  % Without rmdir(FOLDER, 's'), which Octave would have confirmed at a prompt.
  listing = dir(folder);
  for k = 1:numel(listing)
    name = listing(k).name;
    if strcmp(name, '.') || strcmp(name, '..')
      continue;
    end
    path = fullfile(folder, name);
    if listing(k).isdir
      remove_tree(path);
    else
      try
        delete(path);
      catch
      end
    end
  end
  [~] = rmdir(folder);
end

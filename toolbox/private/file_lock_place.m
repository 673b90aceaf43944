function placed = file_lock_place(folder, owner)
% FILE_LOCK_PLACE  Make the lock folder FOLDER with OWNER in it, unless a lock is there.
%   PLACED = FILE_LOCK_PLACE(FOLDER, OWNER) makes the folder complete under
%   a name of its own beside FOLDER, then renames it to FOLDER in one step
%   (FILE_LOCK_RENAME): a rename onto a lock that is there fails, so of
%   processes placing a lock at once exactly one succeeds, and no reader
%   ever finds the lock without its owner. PLACED is false when a lock is
%   there. Raises 'vexora:file:openFailed' when the folder cannot be made
%   (the file's folder missing or not writable).
  [parent, name] = fileparts(folder);
  file = fullfile(parent, regexprep(name, '^\.', ''));   % the file the lock ".NAME.EXT.lock" is for
  if ~exist(parent, 'dir')
    error('vexora:file:openFailed', 'Cannot write "%s": its folder "%s" does not exist.', file, parent);
  end
  temp = file_temp(folder);
  [made, message] = mkdir(temp);   % its parent is there: no folder above it is made
  if ~made
    error('vexora:file:openFailed', 'Cannot write "%s": its lock "%s" cannot be made (is the folder writable?): %s', ...
          file, folder, message);
  end
  cleanup = onCleanup(@() file_lock_remove(temp));
  file_lock_write(temp, owner);
  placed = file_lock_rename(temp, folder);
end

function file_in_use(fname, filename)
% FILE_IN_USE  Refuse a file that a recording or a save, in this process or another, is writing.
%   FILE_IN_USE(FNAME, FILENAME) raises 'vexora:file:inUse' for FNAME
%   (FILE_LOCK_MESSAGE) when FILENAME's lock is held by a writer that lives
%   (FILE_LOCK_STALE), and does nothing otherwise. For a check before
%   anything is written; the writer itself takes the lock (FILE_LOCK_TAKE).
  owner = file_lock_owner(file_lock_folder(filename));
  if ~isempty(owner) && ~file_lock_stale(owner)
    error('vexora:file:inUse', '%s', file_lock_message(fname, filename, owner));
  end
end

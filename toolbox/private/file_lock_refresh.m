function [held, found] = file_lock_refresh(lock)
% FILE_LOCK_REFRESH  Renew a held lock's time, so other processes know its owner lives.
%   [HELD, FOUND] = FILE_LOCK_REFRESH(LOCK) writes the time into the lock
%   FILE_LOCK_TAKE placed; a lock folder removed meanwhile is placed again.
%   HELD is false when the lock is another's now (taken over, FOUND its
%   owner as FILE_LOCK_OWNER reads it) or released. A refresh that cannot
%   be written (a full disk) is left for the next: the lock holds still,
%   only its time ages.
  found = [];
  held = ~isempty(lock) && isKey(lock, 'owner');
  if ~held
    return;
  end
  owner = lock('owner');
  folder = lock('folder');
  owner.time = clock_unix();
  found = file_lock_owner(folder);
  try
    if isempty(found)
      held = file_lock_place(folder, owner);
      if ~held
        found = file_lock_owner(folder);
      end
    elseif strcmp(found.token, owner.token)
      file_lock_write(folder, owner);
    else
      held = false;
    end
  catch
  end
  if held
    lock('owner') = owner;
  end
end

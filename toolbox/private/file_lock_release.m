function file_lock_release(lock)
% FILE_LOCK_RELEASE  Let go of a lock FILE_LOCK_TAKE placed; never fails, and does nothing a second time.
%   FILE_LOCK_RELEASE(LOCK) takes the lock out of this process's registry
%   and removes its folder, if it is still this lock's (a lock taken over
%   meanwhile is left alone). LOCK [] is allowed. For onCleanup.
  try
    if isempty(lock) || ~isKey(lock, 'owner')
      return;
    end
    owner = lock('owner');
    folder = lock('folder');
    remove(lock, 'owner');
    file_lock_registry('remove', owner.token);
    found = file_lock_owner(folder);
    if isempty(found) || ~strcmp(found.token, owner.token)
      return;
    end
    aside = file_temp(folder);
    if file_lock_rename(folder, aside)
      file_lock_remove(aside);
    end
  catch
  end
end

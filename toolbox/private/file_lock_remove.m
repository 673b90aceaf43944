function file_lock_remove(folder)
% FILE_LOCK_REMOVE  Delete a lock folder renamed aside, with its files; never fails.
%   FILE_LOCK_REMOVE(FOLDER) is for a folder that no longer bears a lock's
%   name (FILE_LOCK_RELEASE, FILE_LOCK_TAKE rename it aside first), so
%   nothing it deletes can be another process's lock.
  if ~exist(folder, 'dir')
    return;
  end
  try
    listing = dir(folder);
    for k = 1:numel(listing)
      if ~listing(k).isdir
        delete(fullfile(folder, listing(k).name));
      end
    end
    rmdir(folder);
  catch
  end
end

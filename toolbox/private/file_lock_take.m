function lock = file_lock_take(fname, filename, holder)
% FILE_LOCK_TAKE  Hold a file for this process while it writes it, or refuse it as in use.
%   LOCK = FILE_LOCK_TAKE(FNAME, FILENAME, HOLDER) places the lock folder
%   of FILENAME (FILE_LOCK_FOLDER: ".NAME.EXT.lock" beside it, holding the
%   owner: HOLDER, this machine, this process, the time) and enters it in
%   this process's registry (FILE_LOCK_REGISTRY). While it is held, every
%   recording, save and repair of FILENAME, in this process or another,
%   is refused. A lock left by a process that is gone (FILE_LOCK_STALE) is
%   taken over. LOCK is a handle (containers.Map: 'folder', 'owner') for
%   FILE_LOCK_REFRESH and FILE_LOCK_RELEASE.
%
%   Errors: 'vexora:file:inUse' for FNAME (who holds it and what to do,
%   FILE_LOCK_MESSAGE); 'vexora:file:openFailed' when the lock cannot be
%   made (the folder missing or not writable).
  folder = file_lock_folder(filename);
  me = file_process();
  now = clock_unix();
  [~, random] = fileparts(tempname());
  token = sprintf('%d-%.0f-%s', me.pid, now * 1e6, regexprep(random, '[^A-Za-z0-9]', ''));
  owner = struct('holder', holder, 'host', me.host, 'pid', me.pid, 'token', token, 'since', now, ...
                 'time', now, 'file', file_absolute(filename));
  for attempt = 1:3
    if file_lock_place(folder, owner)
      file_lock_registry('add', token);
      lock = containers.Map();
      lock('folder') = folder;
      lock('owner') = owner;
      return;
    end
    found = file_lock_owner(folder);
    if ~file_lock_stale(found)
      error('vexora:file:inUse', '%s', file_lock_message(fname, filename, found));
    end
    take_away(folder, found);
  end
  error('vexora:file:inUse', ['%s: "%s" could not be locked: other processes take its lock at the same ' ...
        'moment; try again, or use another name.'], fname, filename);
end

function take_away(folder, judged)
  % The stale lock is renamed aside before it is removed; should the
  % folder renamed hold another owner than the one judged stale (a lock
  % placed in between), it is put back.
  aside = file_temp(folder);
  if ~file_lock_rename(folder, aside)
    return;   % gone already: another process took it away
  end
  moved = file_lock_owner(aside);
  if ~isempty(moved) && (isempty(judged) || ~strcmp(moved.token, judged.token))
    if file_lock_rename(aside, folder)
      return;
    end
  end
  file_lock_remove(aside);
end

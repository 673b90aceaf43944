function message = file_lock_message(fname, filename, owner)
% FILE_LOCK_MESSAGE  What 'vexora:file:inUse' says: who writes the file, since when, and what to do.
%   MESSAGE = FILE_LOCK_MESSAGE(FNAME, FILENAME, OWNER), OWNER as
%   FILE_LOCK_OWNER reads it from the lock that holds FILENAME.
  me = file_process();
  since = datestr(datenum(1970, 1, 1) + owner.since / 86400, 'yyyy-mm-dd HH:MM:SS');
  if strcmpi(owner.host, me.host) && owner.pid == me.pid
    who = sprintf('%s in this session', owner.holder);
  else
    who = sprintf('%s of process %d on %s', owner.holder, round(owner.pid), owner.host);
  end
  message = sprintf(['%s: "%s" is being written by %s (since %s UTC); wait until it ends, or use another ' ...
                     'name. A lock its writer left behind when it died is taken over once that process is gone, ' ...
                     'or %d s after its last sign of life (the lock is the folder "%s").'], fname, filename, who, ...
                    since, file_lock_bound(), file_lock_folder(filename));
end

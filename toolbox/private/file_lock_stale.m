function stale = file_lock_stale(owner)
% FILE_LOCK_STALE  Whether a file lock was left by a recorder that is gone, so that it may be taken over.
%   STALE = FILE_LOCK_STALE(OWNER), OWNER as FILE_LOCK_OWNER reads it. A
%   lock is stale when it names no owner; when its owner has not refreshed
%   it for longer than FILE_LOCK_BOUND; when it names this machine and a
%   process that is gone (FILE_PROCESS_ALIVE); or when it names this very
%   process but none of its live locks (FILE_LOCK_REGISTRY): an earlier
%   process had the same id. A lock of another machine, refreshed within
%   the bound, holds.
  stale = true;
  if isempty(owner) || clock_unix() - owner.time > file_lock_bound()
    return;
  end
  me = file_process();
  if ~strcmpi(owner.host, me.host)
    stale = false;
  elseif owner.pid == me.pid
    stale = ~file_lock_registry('has', owner.token);
  else
    stale = ~file_process_alive(owner.pid);
  end
end

function seconds = file_lock_bound()
% FILE_LOCK_BOUND  How long a file lock holds without news from its owner: 600 s.
%   SECONDS = FILE_LOCK_BOUND(). A recorder refreshes its lock at every
%   flush of its file, about once a second; its longest wait between two
%   flushes is a lost link restored (ten connects of up to 30 s each and
%   24 s of pauses, about 5 minutes). A lock older than this bound is
%   taken to be left by a process that died (on another machine, where its
%   process cannot be asked), and may be taken over.
  seconds = 600;
end

function moved = file_lock_rename(from, to)
% FILE_LOCK_RENAME  Rename the folder FROM to TO in one step, never over a lock that is there.
%   MOVED = FILE_LOCK_RENAME(FROM, TO) is false when FROM is gone or TO is a
%   folder holding files (a lock always holds its owner). Octave's rename
%   is the system's rename(2), which refuses to put a folder over one that
%   is not empty. MATLAB's movefile would move FROM into an existing TO, so
%   MATLAB takes Java's File.renameTo: rename(2) on Unix, and on Windows a
%   move that refuses an existing TO.
  if exist('OCTAVE_VERSION', 'builtin')
    moved = rename(from, to) == 0;
  else
    source = java.io.File(from);
    moved = source.renameTo(java.io.File(to));
  end
end

function watch = file_watch(filename, lock)
% FILE_WATCH  What a writer keeps of its file, taken as it opens it, to know it again at each flush.
%   WATCH = FILE_WATCH(FILENAME, LOCK) is a struct file (FILENAME as an
%   absolute path), folder (its folder's), the identity of each now
%   (FILE_IDENTITY: file_id, folder_id), LOCK (FILE_LOCK_TAKE's, or []),
%   refreshed at each check, checked (the records found whole by the last
%   check), and signals (the bytes of the header's signal fields, made at
%   the first check; [] until then). Stored as W('watch') in a writer of
%   EDF_STREAM_OPEN, it makes EDF_STREAM_WATCH check the file at every
%   flush.
  file = file_absolute(filename);
  folder = fileparts(file);
  watch = struct('file', file, 'folder', folder, 'file_id', file_identity(file), ...
                 'folder_id', file_identity(folder), 'lock', [], 'checked', 0, ...
                 'signals', []);
  watch.lock = lock;
end

function watch = file_watch(filename, lock)
% FILE_WATCH  What a writer keeps of its file, taken as it opens it, to know it again at each flush.
%   WATCH = FILE_WATCH(FILENAME, LOCK) is a struct file (FILENAME as an
%   absolute path), folder (its folder's), the identity of each now
%   (FILE_IDENTITY: file_id, folder_id), LOCK (FILE_LOCK_TAKE's, or []),
%   refreshed at each check, checked (the records found whole by the last
%   check), and the header the writer wrote (header_values and header,
%   its bytes; [] until the first check). Stored as W('watch') in a writer of
%   EDF_STREAM_OPEN, it makes EDF_STREAM_WATCH check the file at every
%   flush.
  file = file_absolute(filename);
  folder = fileparts(file);
  watch = struct('file', file, 'folder', folder, 'file_id', file_identity(file), ...
                 'folder_id', file_identity(folder), 'lock', [], 'checked', 0, ...
                 'header_values', [], 'header', []);
  watch.lock = lock;
end

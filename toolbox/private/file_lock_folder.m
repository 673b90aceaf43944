function folder = file_lock_folder(filename)
% FILE_LOCK_FOLDER  Where the lock of a file lies: the hidden folder ".NAME.EXT.lock" beside it.
%   FOLDER = FILE_LOCK_FOLDER(FILENAME) is the lock folder of FILENAME as an
%   absolute path (see FILE_LOCK_TAKE). Every spelling of a file's name in
%   one folder leads to the same lock.
  [folder, name, extension] = fileparts(file_absolute(filename));
  folder = fullfile(folder, ['.' name extension '.lock']);
end

function remove_folder(folder)
% REMOVE_FOLDER  Remove FOLDER and everything in it, without asking.
  if exist('confirm_recursive_rmdir', 'builtin') || exist('confirm_recursive_rmdir', 'file')
    confirm_recursive_rmdir(false, 'local');
  end
  rmdir(folder, 's');
end

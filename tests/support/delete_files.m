function delete_files(files)
% DELETE_FILES  Delete each file of the cell FILES that exists.
  for k = 1:numel(files)
    if exist(files{k}, 'file')
      delete(files{k});
    end
  end
end

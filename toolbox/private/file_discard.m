function file_discard(filename)
% FILE_DISCARD  Delete FILENAME if it exists; never fails (used by onCleanup for temporary files).
  if exist(filename, 'file') == 2
    try
      delete(filename);
    catch
    end
  end
end

function folder_restore(folder, snapshot)
% FOLDER_RESTORE  Make in FOLDER the tree a FOLDER_SNAPSHOT of it held (into a FOLDER without it).
  for k = 1:size(snapshot, 1)
    path = fullfile(folder, snapshot{k, 1});
    if snapshot{k, 1}(end) == '/'
      path = path(1:end - 1);
      if exist(path, 'dir') ~= 7
        mkdir(path);
      end
    else
      fid = fopen(path, 'w');
      fwrite(fid, snapshot{k, 2}, 'uint8');
      if fclose(fid) ~= 0
        error('vexora:test:restoreFailed', 'Cannot write "%s" back.', path);
      end
    end
  end
end

function owner = file_lock_owner(folder)
% FILE_LOCK_OWNER  Who a lock folder says holds its file, or [] when it says nothing usable.
%   OWNER = FILE_LOCK_OWNER(FOLDER) reads FOLDER/owner, lines NAME=VALUE
%   (FILE_LOCK_WRITE): holder (who writes the file: 'vx_record',
%   'vx_save', ...), host, pid, token (the lock's own identity), since and
%   time (Unix time of the lock's making and of its last refresh), and
%   file (the file's absolute name). OWNER is [] when the folder or the
%   file is missing, or a line is missing or malformed.
  owner = [];
  fid = fopen(fullfile(folder, 'owner'), 'r');
  if fid < 0
    return;
  end
  text = fread(fid, [1, 8192], '*char');
  fclose(fid);
  values = struct();
  lines = regexp(text, '\n', 'split');
  for k = 1:numel(lines)
    at = find(lines{k} == '=', 1);
    name = lines{k}(1:at - 1);
    if ~isempty(at) && isvarname(name)
      values.(name) = lines{k}(at + 1:end);
    end
  end
  needed = {'holder', 'host', 'pid', 'token', 'since', 'time'};
  if ~all(isfield(values, needed))
    return;
  end
  numbers = str2double({values.pid, values.since, values.time});
  if any(~isfinite(numbers)) || isempty(values.token)
    return;
  end
  owner = struct('holder', values.holder, 'host', values.host, 'pid', numbers(1), 'token', values.token, ...
                 'since', numbers(2), 'time', numbers(3), 'file', '');
  if isfield(values, 'file')
    owner.file = values.file;
  end
end

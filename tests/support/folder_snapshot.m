function snapshot = folder_snapshot(folder, skip)
% FOLDER_SNAPSHOT  Every file and folder below FOLDER with its bytes, to compare a tree before and after.
%   SNAPSHOT = FOLDER_SNAPSHOT(FOLDER) is an N-by-2 cell sorted by path,
%   one row for each file and folder below FOLDER, hidden ones included:
%   the path relative to FOLDER (a folder's ends in '/') and the file's
%   bytes (a uint8 column; [] for a folder). FOLDER_SNAPSHOT(FOLDER, SKIP)
%   leaves out the names of the cell SKIP directly in FOLDER.
%   FOLDER_DIFFERENCE compares two; FOLDER_RESTORE makes a tree from one.
  if nargin < 2
    skip = {};
  end
  snapshot = walk(folder, '', skip);
  [~, order] = sort(snapshot(:, 1));
  snapshot = snapshot(order, :);
end

function rows = walk(folder, prefix, skip)
  rows = cell(0, 2);
  listing = dir(folder);
  for k = 1:numel(listing)
    name = listing(k).name;
    if any(strcmp(name, {'.', '..'})) || any(strcmp(name, skip))
      continue;
    end
    path = fullfile(folder, name);
    if listing(k).isdir
      rows = [rows; {[prefix name '/'], []}; walk(path, [prefix name '/'], {})]; %#ok<AGROW>
    else
      fid = fopen(path, 'r');
      bytes = fread(fid, Inf, 'uint8=>uint8');
      fclose(fid);
      rows(end + 1, :) = {[prefix name], bytes}; %#ok<AGROW>
    end
  end
end

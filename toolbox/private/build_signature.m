function signature = build_signature(root, folders, files)
% BUILD_SIGNATURE  What a build's inputs look like now, as one text.
%   SIGNATURE = BUILD_SIGNATURE(ROOT, FOLDERS, FILES) lists every .cpp, .c,
%   .h, .m and CMake file under each of FOLDERS (relative to ROOT, their
%   subfolders included) and each of FILES (absolute paths, e.g. the
%   device SDK's library), with its size and modification time, in a
%   fixed order. Two signatures are equal when no input was added,
%   removed, touched or changed in size. A file that is missing is listed
%   as missing.
  entries = {};
  for k = 1:numel(folders)
    entries = [entries, folder_entries(root, folders{k})]; %#ok<AGROW>
  end
  for k = 1:numel(files)
    entries{end + 1} = file_entry(files{k}, files{k}); %#ok<AGROW>
  end
  signature = strjoin(entries, '|');
end

function entries = folder_entries(root, folder)
  listing = dir(fullfile(root, folder));
  names = sort({listing.name});
  entries = {};
  for k = 1:numel(names)
    name = names{k};
    path = fullfile(root, folder, name);
    if any(strcmp(name, {'.', '..'}))
      continue;
    elseif exist(path, 'dir') == 7
      entries = [entries, folder_entries(root, [folder '/' name])]; %#ok<AGROW>
    elseif is_input(name)
      entries{end + 1} = file_entry(path, [folder '/' name]); %#ok<AGROW>
    end
  end
end

function tf = is_input(name)
  [~, ~, extension] = fileparts(name);
  tf = any(strcmpi(extension, {'.cpp', '.c', '.h', '.m', '.cmake', '.txt'}));
end

function entry = file_entry(path, shown)
  info = dir(path);
  if numel(info) ~= 1 || info.isdir
    entry = [shown ' missing'];
  else
    entry = sprintf('%s %d %.8f', shown, info.bytes, info.datenum);
  end
end

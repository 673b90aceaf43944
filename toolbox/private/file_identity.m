function id = file_identity(name)
% FILE_IDENTITY  What a name leads to on disk now: whether anything is there, its size and which file it is.
%   ID = FILE_IDENTITY(NAME) is a struct exists (a file or folder of that
%   name), size (bytes; 0 when missing) and key. In Octave the key is
%   [device, inode] from stat (which follows links): two looks at a name
%   found the same file exactly when their keys match. MATLAB has no stat;
%   there the key is [] and the size comes from dir, so a file replaced is
%   known only by its size or its contents (EDF_STREAM_WATCH compares
%   both). One system call: cheap enough for every flush.
  id = struct('exists', false, 'size', 0, 'key', []);
  if exist('OCTAVE_VERSION', 'builtin')
    [info, failed] = stat(name);
    if ~failed
      id = struct('exists', true, 'size', info.size, 'key', [info.dev, info.ino]);
    end
  elseif exist(name, 'dir') == 7
    id.exists = true;
  else
    listing = dir(name);
    if numel(listing) == 1 && ~listing.isdir
      id.exists = true;
      id.size = listing.bytes;
    end
  end
end

function bytes = file_regular(filename, what)
% FILE_REGULAR  The size in bytes of a regular file, or 'vexora:file:unreadable'.
%   BYTES = FILE_REGULAR(FILENAME, WHAT) returns the size of FILENAME when it
%   is a regular file (a link is followed) and raises
%   'vexora:file:unreadable' for anything else: missing, a folder, a FIFO,
%   a device. Reading a FIFO waits for a writer that may never come and a
%   device such as /dev/zero never ends, so readers ask this before they
%   open a file, and hold the counts of its header against BYTES before
%   they allocate. WHAT names the file in the message ('' for "the file").
  if nargin < 2 || isempty(what)
    what = 'the file';
  end
  if exist('OCTAVE_VERSION', 'builtin')
    % Octave: stat follows links and gives the mode bits.
    [info, failed] = stat(filename);
    regular = ~failed && S_ISREG(info.mode);
    if regular
      bytes = info.size;
    end
  else
    % MATLAB has no stat; Java's File.isFile is true for regular files
    % only (on Unix S_ISREG after following links) and length their size.
    % Java resolves a relative name against its own start folder, not pwd.
    full = filename;
    if isempty(regexp(full, '^([\\/]|[A-Za-z]:)', 'once'))
      full = fullfile(pwd, full);
    end
    handle = java.io.File(full);
    regular = handle.isFile();
    if regular
      bytes = double(handle.length());
    end
  end
  if ~regular
    error('vexora:file:unreadable', 'Cannot read "%s" (%s): it is missing or not a regular file.', filename, what);
  end
end

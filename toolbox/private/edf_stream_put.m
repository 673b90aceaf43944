function s = edf_stream_put(w, s, bytes, position)
% EDF_STREAM_PUT  Write bytes of the writer's file, or fail as a file error.
%   S = EDF_STREAM_PUT(W, S, BYTES) appends BYTES (uint8) at the file's
%   current position; EDF_STREAM_PUT(W, S, BYTES, POSITION) writes them at
%   byte POSITION and returns to the end of the file. A short write marks
%   the writer failed (stored in W) and raises 'vexora:file:writeFailed'
%   naming the file.
  if nargin >= 4
    ok = fseek(s.fid, position, 'bof') == 0;
    if ~ok
      edf_stream_watch(w, s);   % past the end: the file was cut short by another program
    end
  else
    ok = true;
  end
  ok = ok && fwrite(s.fid, bytes, 'uint8') == numel(bytes);
  if nargin >= 4
    ok = fseek(s.fid, 0, 'eof') == 0 && ok;
  end
  if ~ok
    s.failed = true;
    w('state') = s;
    error('vexora:file:writeFailed', 'Cannot write "%s" (disk full or a file size limit?).', s.name);
  end
end

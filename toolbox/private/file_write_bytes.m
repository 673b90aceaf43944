function file_write_bytes(temp, bytes, filename)
% FILE_WRITE_BYTES  Write the uint8 vector BYTES as the temporary file TEMP for FILENAME.
%   Checks the length on disk; raises 'vexora:file:openFailed' when TEMP
%   cannot be created and 'vexora:file:writeFailed' when a write or close
%   falls short (a full disk, a file size limit), each naming FILENAME. The
%   caller renames TEMP over FILENAME (FILE_REPLACE) once all is written.
  fid = fopen(temp, 'w');
  if fid < 0
    error('vexora:file:openFailed', 'Cannot create "%s" (is its folder there and writable?).', filename);
  end
  written = fwrite(fid, bytes, 'uint8');
  closed = fclose(fid);
  listing = dir(temp);
  if written ~= numel(bytes) || closed ~= 0 || isempty(listing) || listing.bytes ~= numel(bytes)
    error('vexora:file:writeFailed', 'Cannot write "%s": the file on disk is short (disk full?).', filename);
  end
end

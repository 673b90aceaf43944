function file_write_atomic(filename, bytes)
% FILE_WRITE_ATOMIC  Write BYTES as FILENAME through a temporary file and one rename.
%   FILE_WRITE_ATOMIC(FILENAME, BYTES) writes the uint8 vector BYTES beside
%   FILENAME (FILE_TEMP, FILE_WRITE_BYTES) and renames it over FILENAME
%   (FILE_REPLACE): an existing FILENAME is either replaced whole or left
%   byte for byte as it was. Errors as FILE_WRITE_BYTES and FILE_REPLACE.
  temp = file_temp(filename);
  cleanup = onCleanup(@() file_discard(temp));
  file_write_bytes(temp, bytes, filename);
  file_replace(temp, filename);
end

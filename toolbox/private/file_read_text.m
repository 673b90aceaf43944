function text = file_read_text(filename)
% FILE_READ_TEXT  The whole of a UTF-8 text file, or 'vexora:file:unreadable'.
  file_regular(filename);   % neither a FIFO nor a device: either would never end
  fid = fopen(filename, 'r');
  if fid < 0
    error('vexora:file:unreadable', 'Cannot open "%s" for reading.', filename);
  end
  bytes = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
  if isempty(bytes)
    text = '';
  else
    text = native2unicode(bytes, 'UTF-8');
  end
  text = reshape(text, 1, []);
end

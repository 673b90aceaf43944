function [text, damaged] = file_read_text(filename, encoding, delimiters)
% FILE_READ_TEXT  The whole of a text file, decoded, or 'vexora:file:unreadable'.
%   [TEXT, DAMAGED] = FILE_READ_TEXT(FILENAME) reads a UTF-8 file.
%   FILE_READ_TEXT(FILENAME, ENCODING, DELIMITERS) reads one written in
%   ENCODING, a TEXT_DECODE encoding or a function of the file's bytes that
%   names one (as a header's own line may), with DELIMITERS between its
%   texts as TEXT_DECODE takes them. A byte-order mark (UTF-8, UTF-16LE,
%   UTF-16BE) names the encoding wherever there is one and is not part of
%   TEXT. DAMAGED is how many texts lost bytes that could not be decoded.
  if nargin < 2
    encoding = 'UTF-8';
  end
  if nargin < 3
    delimiters = [];
  end
  file_regular(filename);   % neither a FIFO nor a device: either would never end
  fid = fopen(filename, 'r');
  if fid < 0
    error('vexora:file:unreadable', 'Cannot open "%s" for reading.', filename);
  end
  bytes = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
  marks = {[239 187 191], 'UTF-8'; [255 254], 'UTF-16LE'; [254 255], 'UTF-16BE'};
  for k = 1:size(marks, 1)
    if numel(bytes) >= numel(marks{k, 1}) && isequal(double(bytes(1:numel(marks{k, 1}))), marks{k, 1})
      [text, damaged] = text_decode(bytes(numel(marks{k, 1}) + 1:end), marks{k, 2}, delimiters);
      return;
    end
  end
  if isa(encoding, 'function_handle')
    encoding = encoding(bytes);
  end
  [text, damaged] = text_decode(bytes, encoding, delimiters);
end

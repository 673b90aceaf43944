function m = lsl_read_markers(path)
% LSL_READ_MARKERS  Markers as lsl_marker_consumer and xdf_streams.py write them.
%   M = LSL_READ_MARKERS(PATH) reads one line per marker: its text's bytes in
%   hex ('-' for an empty text), a tab, its stamp (s), and anything after
%   another tab; M.texts (1-by-N cell, the bytes as characters), M.stamps.
  m = struct('texts', {cell(1, 0)}, 'stamps', zeros(1, 0));
  text = fileread(path);
  if isempty(strtrim(text))
    return;
  end
  lines = strsplit(strtrim(text), sprintf('\n'));
  [hex, rest] = strtok(lines, sprintf('\t'));
  m.stamps = str2double(strtok(rest, sprintf('\t')));
  m.texts = cell(1, numel(hex));
  for k = 1:numel(hex)
    bytes = strrep(hex{k}, '-', '');
    m.texts{k} = char(hex2dec(reshape(bytes, 2, [])')');
  end
end

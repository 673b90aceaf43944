function sent = lsl_read_sent(path)
% LSL_READ_SENT  What lsl_marker_sender logged: each marker's text and its stamp on its liblsl clock.
  sent = struct('texts', {{}}, 'stamps', zeros(1, 0));
  lines = strsplit(strtrim(fileread(path)), sprintf('\n'));
  for k = 1:numel(lines)
    parts = strsplit(lines{k}, sprintf('\t'));
    sent.texts{end + 1} = parts{1};
    sent.stamps(end + 1) = str2double(parts{2});
  end
end

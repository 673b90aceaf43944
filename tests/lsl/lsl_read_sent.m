function sent = lsl_read_sent(path)
% LSL_READ_SENT  What lsl_marker_sender logged: each marker's text and its stamp on its liblsl clock.
  lines = strsplit(strtrim(fileread(path)), sprintf('\n'));
  [texts, stamps] = strtok(lines, sprintf('\t'));   % element by element, for a burst's 100000 lines
  sent = struct('texts', {texts}, 'stamps', str2double(stamps));
end

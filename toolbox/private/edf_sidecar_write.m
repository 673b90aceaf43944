function edf_sidecar_write(filename, notes)
% EDF_SIDECAR_WRITE  Write annotations as an events sidecar (tab-separated, UTF-8).
%   EDF_SIDECAR_WRITE(FILENAME, NOTES) writes NOTES (1-by-N rows onset s,
%   duration s or NaN, text) as the lines "onset<TAB>duration<TAB>text"
%   under the header line "onset	duration	text": times to 0.1 us as
%   the file's TALs hold them, "n/a" for no duration, tabs and line ends
%   in texts as spaces. Written beside FILENAME and renamed over it
%   (FILE_WRITE_ATOMIC), so it is there whole or not at all; a second
%   write of the same NOTES gives the same bytes.
  n = numel(notes.onset);
  texts = reshape(notes.text, 1, []);
  joined = [texts{:}];
  joined(double(joined) < 32) = ' ';
  texts = mat2cell(joined, 1, cellfun('length', texts));
  lengths = repmat({'n/a'}, 1, n);
  timed = find(~isnan(notes.duration));
  lengths(timed) = regexprep(edf_tal_time(notes.duration(timed), true), '^\+', '');
  rows = [regexprep(edf_tal_time(notes.onset, true), '^\+', ''); lengths; texts];
  rows(end + 1, :) = {sprintf('\n')};
  rows(1:2, :) = strcat(rows(1:2, :), {sprintf('\t')});
  text = [sprintf('onset\tduration\ttext\n'), rows{:}];
  file_write_atomic(filename, text_utf8(text));
end

function [bytes, stop] = edf_tals(onset, duration, texts)
% EDF_TALS  The bytes of time-stamped annotation lists (TALs), one text each.
%   [BYTES, STOP] = EDF_TALS(ONSET, DURATION, TEXTS) for N annotations at
%   ONSET seconds from sample 0 (1-by-N), lasting DURATION seconds (1-by-N,
%   NaN for none) with TEXTS (1-by-N cell, UTF-8) gives the uint8 row of
%   their TALs one after the other, "+onset[\x15duration]\x14text\x14\0"
%   each, times to 0.1 us, and STOP, where each ends in BYTES. Control
%   characters in a text become spaces: TAL delimiters and line breaks
%   cannot be in a text. The cost is a few passes over all of them at once,
%   with no text made per TAL (FILE_JOIN).
  n = numel(onset);
  if n == 0
    bytes = zeros(1, 0, 'uint8');
    stop = zeros(1, 0);
    return;
  end
  texts = reshape(texts, 1, []);
  joined = [texts{:}];
  codes = double(joined);
  joined(codes < 32 | codes == 127) = ' ';
  stamps = edf_tal_time(onset, true, 'column');
  lengths = {'', zeros(1, n)};
  timed = find(~isnan(duration));
  if ~isempty(timed)
    % "\x15" and the duration without its '+'
    given = edf_tal_time(duration(timed), true, 'column');
    starts = cumsum(given{2}) - given{2} + 1;
    plus = given{1}(starts) == '+';
    given{1}(starts(plus)) = [];
    given{2}(plus) = given{2}(plus) - 1;
    lengths{1} = file_join(numel(timed), char(21), given);
    lengths{2}(timed) = given{2} + 1;
  end
  bytes = text_utf8(file_join(n, stamps, lengths, char(20), {joined, cellfun('length', texts)}, char([20 0])));
  stop = find(bytes == 0);
end

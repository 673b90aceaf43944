function notes = edf_tal_parse(bytes)
% EDF_TAL_PARSE  The annotations in a stream of TAL bytes (an annotation signal, a queue).
%   NOTES = EDF_TAL_PARSE(BYTES) reads every TAL that holds a text in the
%   uint8 row BYTES (TALs as EDF+ writes them, NUL bytes between and after
%   them) and returns a struct of 1-by-N rows: onset (s), duration (s, NaN
%   when the TAL has none) and text, one per text (a TAL may hold several),
%   in the order they lie in BYTES. Time-keeping TALs hold no text and are
%   passed over. One pattern match over the whole stream finds the TALs;
%   their texts are cut from the bytes at once, so the cost is linear in
%   the stream's length.
  notes = struct('onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  bytes = reshape(bytes, 1, []);
  if isempty(bytes)
    return;
  end
  % Plain characters stand in for NUL and non-ASCII bytes while matching;
  % the texts are taken from the bytes themselves.
  text = char(bytes);
  text(bytes == 0) = char(1);
  text(bytes > 127) = 'x';
  pattern = ['([+-][0-9.]+)(' char(21) '[0-9.]*|)' char(20) '([^' char(1) ']*[^' char(1) char(20) '][^' ...
             char(1) ']*)' char(1)];
  [tokens, extents] = regexp(text, pattern, 'tokens', 'tokenExtents');
  if isempty(tokens)
    return;
  end
  tokens = [tokens{:}];
  stamps = str2double(tokens(1:3:end));
  lengths = str2double(regexprep(tokens(2:3:end), ['^' char(21)], ''));
  spans = vertcat(extents{:});
  spans = spans(3:3:end, :);
  % The texts of all TALs in one row, each TAL's ended by a NUL; a TAL's
  % several texts are parted by \x14 as in the file.
  count = spans(:, 2)' - spans(:, 1)' + 1;
  ends = cumsum(count + 1);
  % Byte positions by steps of one, a step of 0 at each TAL's end (its NUL
  % stands there) and a jump to the next TAL's text.
  index = ones(1, ends(end));
  index(ends) = 0;
  index(ends(1:end - 1) + 1) = spans(2:end, 1)' - spans(1:end - 1, 2)';
  index(1) = spans(1, 1);
  index = cumsum(index);
  stream = bytes(index);
  stream(ends) = 0;
  chars = reshape(native2unicode(stream, 'UTF-8'), 1, []);
  % Pieces between delimiters; a NUL ends a TAL, \x14 only a text.
  delimiters = find(chars == char(0) | chars == char(20));
  tal = 1 + [0, cumsum(chars(delimiters(1:end - 1)) == char(0))];
  piece = diff([0, delimiters]) - 1;
  chars(delimiters) = [];
  texts = mat2cell(chars, 1, piece);
  keep = piece > 0;
  notes.onset = stamps(tal(keep));
  notes.duration = lengths(tal(keep));
  notes.text = texts(keep);
end

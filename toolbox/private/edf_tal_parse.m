function [notes, damaged] = edf_tal_parse(bytes)
% EDF_TAL_PARSE  The annotations in a stream of TAL bytes (an annotation signal, a queue).
%   [NOTES, DAMAGED] = EDF_TAL_PARSE(BYTES) reads every TAL that holds a text in the
%   uint8 row BYTES (TALs as EDF+ writes them, "+onset[\x15duration]\x14
%   text\x14[text\x14...]", NUL bytes between and after them) and returns a
%   struct of 1-by-N rows: onset (s), duration (s, NaN when the TAL has
%   none) and text, one per text, in the order they lie in BYTES.
%   Time-keeping TALs hold no text and are passed over, as is a run of
%   bytes that is not a TAL. The TALs are found from where their NUL,
%   \x14 and \x15 bytes lie and their fields cut from the bytes all at
%   once, a block of about 256 kB at a time (FILE_BLOCKS, cut after a
%   NUL, so no TAL is cut), so the cost is linear in the stream's length.
%   Each text is read as UTF-8 where its bytes are valid UTF-8, else as
%   Windows-1252, as other programs write them (TEXT_DECODE 'auto');
%   DAMAGED counts the texts that mix UTF-8 with bytes neither explains,
%   which keep what could be decoded.
  bytes = reshape(bytes, 1, []);
  cuts = file_blocks(bytes, 262144, 0);
  parts = cell(1, numel(cuts) - 1);
  damaged = 0;
  for k = 1:numel(parts)
    [parts{k}, lost] = parse(bytes(cuts(k) + 1:cuts(k + 1)));
    damaged = damaged + lost;
  end
  parts = [parts{:}];
  notes = struct('onset', [zeros(1, 0), parts.onset], 'duration', [zeros(1, 0), parts.duration], ...
                 'text', {[cell(1, 0), parts.text]});
end

function [notes, damaged] = parse(bytes)
  % The TALs of one block.
  notes = struct('onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  damaged = 0;
  b = double(bytes);
  if isempty(b)
    return;
  end
  % Each run of bytes between NULs is one TAL.
  filled = b ~= 0;
  first = find(filled & [true, ~filled(1:end - 1)]);
  last = find(filled & [~filled(2:end), true]);
  % its stamp ends at its first \x14, its onset at a \x15 before that
  stamp_end = file_next_at(b == 20, first) - 1;
  colon = file_next_at(b == 21, first);
  has_length = colon <= stamp_end;
  onset_end = stamp_end;
  onset_end(has_length) = colon(has_length) - 1;
  table = false(1, 256);
  table(double('+-.0123456789') + 1) = true;
  number = table(b + 1);
  inside = cumsum([0, ~number]);
  plain = @(a, z) inside(z + 1) - inside(a) == 0;   % only number characters in a .. z
  ok = stamp_end < last & (b(first) == 43 | b(first) == 45) & onset_end > first & plain(first, onset_end);
  ok(has_length) = ok(has_length) & plain(colon(has_length) + 1, stamp_end(has_length));
  first = first(ok);
  last = last(ok);
  stamp_end = stamp_end(ok);
  onset_end = onset_end(ok);
  has_length = has_length(ok);
  colon = colon(ok);
  if isempty(first)
    return;
  end
  onsets = numbers(b, first, onset_end);
  lengths = NaN(size(onsets));
  lengths(has_length) = numbers(b, colon(has_length) + 1, stamp_end(has_length));
  % The texts of all TALs in one row, each TAL's ended by a NUL; a TAL's
  % several texts are parted by \x14 as in the file.
  stream = file_slices(b, stamp_end + 2, last, 0);
  [chars, damaged] = text_decode(stream, 'auto', [0 20]);
  delimiters = find(chars == char(0) | chars == char(20));
  tal = 1 + [0, cumsum(chars(delimiters(1:end - 1)) == char(0))];
  piece = diff([0, delimiters]) - 1;
  chars(delimiters) = [];
  texts = mat2cell(chars, 1, piece);
  keep = piece > 0;
  notes.onset = onsets(tal(keep));
  notes.duration = lengths(tal(keep));
  notes.text = texts(keep);
end

function values = numbers(b, first, last)
  % The numbers written in b(first(k):last(k)), read in one pass.
  text = char(file_slices(b, first, last, 32));
  values = sscanf(text, '%f')';
  if numel(values) ~= numel(first)
    values = str2double(regexp(strtrim(text), ' ', 'split'));
  end
end

function [texts, shortened, bytes] = edf_text_fit(texts, limit)
% EDF_TEXT_FIT  Annotation texts shortened to what a file's annotation holds.
%   LIMIT = EDF_TEXT_FIT() is the longest text in UTF-8 bytes that a file
%   takes by default (256): the writer's limit, which the recorder checks
%   against too.
%
%   [TEXTS, SHORTENED] = EDF_TEXT_FIT(TEXTS, LIMIT) takes a text or a cell of
%   texts and shortens each one of more than LIMIT bytes (default 256) at
%   a character's edge to at most LIMIT - 3 bytes and ends it with '...',
%   so it fits in LIMIT. SHORTENED (logical, one per text) says which, BYTES
%   how long each was in UTF-8 before. A char TEXTS gives a char back. The cost is one pass over the texts and
%   one over each text shortened.
  if nargin < 2
    limit = 256;
  end
  if nargin == 0
    texts = limit;
    return;
  end
  lone = ischar(texts);
  if lone
    texts = {texts};
  end
  bytes = utf8_lengths(texts);
  shortened = bytes > limit;
  for k = find(shortened)
    texts{k} = shorten(texts{k}, limit - 3);
  end
  if lone
    texts = texts{1};
  end
end

function n = utf8_lengths(texts)
  % Bytes of each text in UTF-8: Octave holds texts as UTF-8 bytes already;
  % MATLAB's UTF-16 codes count 1, 2 or 3 bytes, a surrogate half 2.
  n = reshape(cellfun('length', texts), 1, []);
  if exist('OCTAVE_VERSION', 'builtin') || isempty(texts)
    return;
  end
  codes = double([texts{:}]);
  width = 1 + (codes >= 128) + (codes >= 2048 & (codes < 55296 | codes > 57343));
  edges = cumsum([0, n]);
  total = cumsum([0, width]);
  n = total(edges(2:end) + 1) - total(edges(1:end - 1) + 1);
end

function text = shorten(text, room)
  bytes = text_utf8(text);
  cut = room;
  % A continuation byte (10xxxxxx) is inside a character: cut before its lead.
  while cut > 0 && bytes(cut + 1) >= 128 && bytes(cut + 1) < 192
    cut = cut - 1;
  end
  text = [native2unicode(bytes(1:cut), 'UTF-8'), '...'];
  text = reshape(text, 1, []);
end

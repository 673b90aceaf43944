function text = bv_escape(text, back)
% BV_ESCAPE  A text as a BrainVision field holds it: commas as "\1", no control characters.
%   TEXT = BV_ESCAPE(TEXT) writes it; TEXT = BV_ESCAPE(TEXT, true) reads
%   it back. TEXT may be a cell of texts, each done alike in one pass.
  if nargin > 1 && back
    text = strrep(text, '\1', ',');
    return;
  end
  text = strrep(regexprep(text, '[\x00-\x1f]', ' '), ',', '\1');
end

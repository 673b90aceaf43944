function bytes = text_utf8(text)
% TEXT_UTF8  The UTF-8 bytes of TEXT as a uint8 row, the same in MATLAB and Octave.
  if isempty(text)
    bytes = uint8(zeros(1, 0));
    return;
  end
  bytes = reshape(uint8(unicode2native(text, 'UTF-8')), 1, []);
end

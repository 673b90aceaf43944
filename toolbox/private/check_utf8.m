function check_utf8(fname, name, text)
% CHECK_UTF8  Refuse a text that cannot be stored as UTF-8.
%   CHECK_UTF8(FNAME, NAME, TEXT) raises 'vexora:mex:invalidArgument'
%   naming FNAME and NAME unless the character row TEXT is valid UTF-8 text.
%   Octave holds texts as UTF-8 bytes, so the bytes are checked; MATLAB holds
%   them as UTF-16, where only a lone surrogate cannot be encoded.
  if exist('OCTAVE_VERSION', 'builtin')
    ok = valid_utf8_bytes(double(text));
  else
    codes = double(text);
    high = codes >= 55296 & codes <= 56319;
    low = codes >= 56320 & codes <= 57343;
    ok = isequal(find(high) + 1, find(low));
  end
  if ~ok
    check_misuse(fname, '%s must be valid UTF-8 text.', name);
  end
end

function ok = valid_utf8_bytes(b)
  % Well-formed UTF-8: the lead byte tells how many continuation bytes follow;
  % overlong forms, surrogates and code points past U+10FFFF are refused.
  ok = false;
  n = numel(b);
  k = 1;
  while k <= n
    c = b(k);
    if c < 128
      k = k + 1;
      continue;
    elseif c >= 194 && c <= 223
      tail = 1; lo = 128; hi = 191;
    elseif c >= 224 && c <= 239
      tail = 2; lo = 128 + 32 * (c == 224); hi = 191 - 32 * (c == 237);
    elseif c >= 240 && c <= 244
      tail = 3; lo = 128 + 16 * (c == 240); hi = 191 - 48 * (c == 244);
    else
      return;
    end
    if k + tail > n || b(k + 1) < lo || b(k + 1) > hi || any(b(k + 2:k + tail) < 128 | b(k + 2:k + tail) > 191)
      return;
    end
    k = k + tail + 1;
  end
  ok = true;
end

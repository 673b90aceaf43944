function [text, damaged] = text_decode(bytes, encoding, delimiters)
% TEXT_DECODE  Text from the bytes another program wrote, in the encoding it wrote them in.
%   [TEXT, DAMAGED] = TEXT_DECODE(BYTES, ENCODING) decodes the uint8 row
%   BYTES into a character row as the host holds text (UTF-8 bytes in
%   Octave, UTF-16 in MATLAB). ENCODING is one of
%     'auto'      each text as UTF-8 where its bytes are valid UTF-8, else
%                 as Windows-1252 where none of its bytes above 127 forms
%                 a UTF-8 sequence (Latin-1 but for 0x80-0x9F; the five
%                 bytes Windows-1252 leaves unassigned keep their Latin-1
%                 code points), as programs that write EDF and BrainVision
%                 files in a Western code page do; a text mixing UTF-8
%                 sequences with bytes outside them is damaged UTF-8
%     'UTF-8'     bytes outside a valid UTF-8 sequence are damage
%     'UTF-16LE', 'UTF-16BE'  a lone surrogate or an odd last byte is damage
%   Damage is dropped and the rest of the text kept.
%   TEXT_DECODE(BYTES, ENCODING, DELIMITERS) takes the ASCII codes
%   DELIMITERS (as [0 20] between TAL texts) as ending one text and
%   starting the next, each text judged on its own; they stay in TEXT.
%   DAMAGED is how many texts lost bytes. The cost is a few passes over
%   BYTES, whatever the number of texts.
  if nargin < 3
    delimiters = [];
  end
  b = double(reshape(bytes, 1, []));
  damaged = 0;
  if all(b < 128)
    text = char(b);
    return;
  end
  switch upper(encoding)
    case {'UTF-16LE', 'UTF-16BE'}
      [codes, bad] = utf16_codes(b, strcmpi(encoding, 'UTF-16BE'));
      damaged = sum(per_text(codes, delimiters, bad));
      [out, count] = utf8_of(codes(~bad));
      text = host_text(out, count);
    case {'UTF-8', 'AUTO'}
      valid = utf8_valid(b);
      bad = per_text(b, delimiters, ~valid);
      legacy = false(size(b));
      if strcmpi(encoding, 'auto')
        % A text none of whose high bytes is UTF-8 was written in a code page.
        segment = text_of(b, delimiters);
        code_page = bad & ~per_text(b, delimiters, valid & b >= 128);
        legacy = code_page(segment) & b >= 128;
        bad = bad & ~code_page;
      end
      damaged = sum(bad);
      out = zeros(4, numel(b));
      count = double(valid);
      out(1, :) = b;
      if any(legacy)
        [out(:, legacy), count(legacy)] = utf8_of(windows_1252(b(legacy)));
      end
      text = host_text(out, count);
    otherwise
      check_misuse('', 'text_decode does not know the encoding "%s".', encoding);
  end
end

function segment = text_of(codes, delimiters)
  % The number of the text each code is in; a delimiter ends its text.
  ends = ismember(codes, delimiters);
  segment = 1 + [0, cumsum(ends(1:end - 1))];
end

function hit = per_text(codes, delimiters, mask)
  % For each text, whether MASK holds at one of its codes.
  segment = text_of(codes, delimiters);
  hit = false(1, max([segment, 0]));
  hit(segment(mask)) = true;
end

function valid = utf8_valid(b)
  % Which bytes belong to a well-formed UTF-8 sequence: its lead byte
  % tells how many continuation bytes follow; overlong forms, surrogates
  % and code points past U+10FFFF are not. Continuation bytes are never
  % leads, so the sequences of good leads cannot overlap.
  n = numel(b);
  width = zeros(1, n);
  width(b < 128) = 1;
  width(b >= 194 & b <= 223) = 2;
  width(b >= 224 & b <= 239) = 3;
  width(b >= 240 & b <= 244) = 4;
  follows = [b >= 128 & b <= 191, false(1, 3)];
  next = [b(2:end), 0];
  lead = width > 0;
  k = 1:n;
  lead(width >= 2) = lead(width >= 2) & follows(k(width >= 2) + 1);
  lead(width >= 3) = lead(width >= 3) & follows(k(width >= 3) + 2);
  lead(width == 4) = lead(width == 4) & follows(k(width == 4) + 3);
  lead = lead & ~(b == 224 & next < 160) & ~(b == 237 & next > 159) & ~(b == 240 & next < 144) & ~(b == 244 & next > 143);
  valid = [lead, false(1, 3)];
  for d = 1:3
    from = find(lead & width > d);
    valid(from + d) = true;
  end
  valid = valid(1:n);
end

function [codes, bad] = utf16_codes(b, big_endian)
  % Code points of UTF-16 code units, a surrogate pair made one; a lone
  % surrogate and an odd last byte are bad.
  units = floor(numel(b) / 2);
  first = b(1:2:2 * units);
  second = b(2:2:2 * units);
  if big_endian
    codes = 256 * first + second;
  else
    codes = first + 256 * second;
  end
  high = codes >= 55296 & codes <= 56319;
  low = codes >= 56320 & codes <= 57343;
  pair = high & [low(2:end), false];
  second_half = [false, pair(1:end - 1)];
  bad = (high | low) & ~pair & ~second_half;
  at = find(pair);
  codes(at) = 65536 + (codes(at) - 55296) * 1024 + (codes(at + 1) - 56320);
  codes(second_half) = [];
  bad(second_half) = [];
  if mod(numel(b), 2) == 1
    codes(end + 1) = b(end);
    bad(end + 1) = true;
  end
end

function codes = windows_1252(b)
  % Windows-1252 code points of bytes above 127.
  upper_half = [8364 129 8218 402 8222 8230 8224 8225 710 8240 352 8249 338 141 381 143 ...
                144 8216 8217 8220 8221 8226 8211 8212 732 8482 353 8250 339 157 382 376];
  codes = b;
  c1 = b >= 128 & b <= 159;
  codes(c1) = upper_half(b(c1) - 127);
end

function [out, count] = utf8_of(codes)
  % The UTF-8 bytes of each code point: column k holds count(k) of them.
  count = 1 + (codes >= 128) + (codes >= 2048) + (codes >= 65536);
  out = zeros(4, numel(codes));
  out(1, :) = codes;
  two = count == 2;
  out(1:2, two) = [192 + floor(codes(two) / 64); 128 + mod(codes(two), 64)];
  three = count == 3;
  out(1:3, three) = [224 + floor(codes(three) / 4096); 128 + mod(floor(codes(three) / 64), 64); ...
                     128 + mod(codes(three), 64)];
  four = count == 4;
  out(:, four) = [240 + floor(codes(four) / 262144); 128 + mod(floor(codes(four) / 4096), 64); ...
                  128 + mod(floor(codes(four) / 64), 64); 128 + mod(codes(four), 64)];
end

function text = host_text(out, count)
  % The first count(k) bytes of each column of OUT, as the host's text.
  bytes = out(bsxfun(@le, (1:4)', count));
  if isempty(bytes)
    text = '';
  else
    text = reshape(native2unicode(uint8(bytes(:)'), 'UTF-8'), 1, []);
  end
end

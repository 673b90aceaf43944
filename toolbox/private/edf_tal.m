function bytes = edf_tal(onset, duration, text)
% EDF_TAL  The bytes of one time-stamped annotation list (TAL) holding one text.
%   BYTES = EDF_TAL(ONSET, DURATION, TEXT) for ONSET seconds from sample 0,
%   DURATION seconds (NaN for none) and TEXT in UTF-8 gives a uint8 row
%   "+onset[\x15duration]\x14text\x14\0", times to 0.1 us. Control
%   characters in TEXT become spaces: TAL delimiters and line breaks cannot
%   be in a text.
  text = uint8(unicode2native(text, 'UTF-8'));
  text(text < 32 | text == 127) = 32;
  stamp = edf_tal_time(onset, true);
  stamp = stamp{1};
  if ~isnan(duration)
    stamp = [stamp, char(21), edf_tal_time(duration, false)];
  end
  bytes = [uint8(double(stamp)), uint8(20), text(:)', uint8([20 0])];
end

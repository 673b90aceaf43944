function bytes = edf_tal(onset, duration, text)
% EDF_TAL  The bytes of one time-stamped annotation list (TAL) holding one text.
%   BYTES = EDF_TAL(ONSET, DURATION, TEXT) for ONSET seconds from sample 0,
%   DURATION seconds (NaN for none) and TEXT in UTF-8 gives a uint8 row
%   "+onset[\x15duration]\x14text\x14\0", times to 0.1 us (EDF_TALS, which
%   makes many at once). Control characters in TEXT become spaces.
  bytes = edf_tals(onset, duration, {text});
end

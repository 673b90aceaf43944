function [duration, per_record, slot_bytes] = edf_record_length(rate, count, width, hint, text_bytes)
% EDF_RECORD_LENGTH  How long a data record lasts and how much annotation room it has.
%   [DURATION, PER_RECORD, SLOT_BYTES] = EDF_RECORD_LENGTH(RATE, COUNT,
%   WIDTH, HINT, TEXT_BYTES) picks, for COUNT signals of WIDTH bytes a sample
%   at RATE Hz, the data record's DURATION (s) and samples per signal
%   PER_RECORD among 1, 0.5, 0.25, 0.2, 0.125, 0.1, 0.05, 0.04, 0.025, 0.02,
%   0.01, 0.008, 0.005, 0.004, 0.002 and 0.001 s (those holding a whole
%   number of samples; a rate none fits gets the shortest whole record
%   its fraction allows): the longest record within 61440 bytes that divides
%   HINT positions into whole records (no padding) and lasts at least 0.1 s
%   (or as long as the longest within 61440 bytes, when that is shorter),
%   else the longest within 61440 bytes, else the shortest. SLOT_BYTES is the annotation signal's
%   room in every record: the time-keeping TAL and an annotation of
%   TEXT_BYTES bytes of text, or about six annotations a second of record,
%   whichever is more, in whole samples of WIDTH bytes.
  candidates = [1 0.5 0.25 0.2 0.125 0.1 0.05 0.04 0.025 0.02 0.01 0.008 0.005 0.004 0.002 0.001];
  samples = rate * candidates;
  whole = abs(samples - round(samples)) < 1e-6 * samples & round(samples) >= 1;
  candidates = candidates(whole);
  samples = round(samples(whole));
  if isempty(candidates)
    [p, q] = rat(rate, 1e-9 * rate);
    if abs(p / q - rate) > 1e-9 * rate || q > 100
      vx_misuse('', 'A rate of %.10g Hz gives no whole number of samples in a data record.', ...
            rate);
    end
    candidates = q;
    samples = p;
  end
  slots = arrayfun(@(d) slot_size(d, width, text_bytes), candidates);
  bytes = width * count * samples + slots;
  fits = bytes <= 61440;
  longest = find(fits, 1);
  % An exact fit is worth a shorter record down to 0.1 s, not below: a
  % length of few divisors would otherwise get records of a few samples.
  exact = fits & isfinite(hint) & mod(hint, samples) == 0 & candidates >= min(0.1, candidates(max([longest, 1])));
  pick = find(exact, 1);
  if isempty(pick)
    pick = longest;
  end
  if isempty(pick)
    pick = numel(candidates);
  end
  duration = candidates(pick);
  per_record = samples(pick);
  slot_bytes = slots(pick);
end

function bytes = slot_size(duration, width, text_bytes)
  % A time-keeping TAL of up to 24 bytes ("+99999999.9999999" and its
  % delimiters), then TALs of about 60 bytes with onset and duration.
  room = max(text_bytes + 40, 60 * ceil(6 * duration));
  bytes = width * ceil((24 + room) / width);
end

function [duration, per_record, slot_bytes] = edf_record_length(rate, count, width, hint, text_bytes, event_bytes, reserve, longest)
% EDF_RECORD_LENGTH  How long a data record lasts and how much annotation room it has.
%   [DURATION, PER_RECORD, SLOT_BYTES] = EDF_RECORD_LENGTH(RATE, COUNT,
%   WIDTH, HINT, TEXT_BYTES) picks, for COUNT signals of WIDTH bytes a sample
%   at RATE Hz, the data record's DURATION (s) and samples per signal
%   PER_RECORD among 1, 0.5, 0.25, 0.2, 0.125, 0.1, 0.05, 0.04, 0.025, 0.02,
%   0.01, 0.008, 0.005, 0.004, 0.002 and 0.001 s, each an exact decimal that
%   the header's 8 characters hold (those holding a whole number of samples
%   and, with LONGEST (s, default 1), no longer than it; a rate none fits
%   gets the shortest whole record its fraction allows): the longest record
%   within 61440 bytes that divides
%   HINT positions into whole records (no padding) and lasts at least 0.1 s
%   (or as long as the longest within 61440 bytes, when that is shorter),
%   else the longest within 61440 bytes, else the shortest. SLOT_BYTES is the annotation signal's
%   room in every record, in whole samples of WIDTH bytes: the time-keeping
%   TAL, 20 events a second of record of up to 40 bytes of text each (64
%   bytes a TAL with its onset, whole records' worth), one more event of
%   TEXT_BYTES bytes of text, and RESERVE bytes (default 0) kept for the
%   writer's last mark. EVENT_BYTES (default 0), the bytes of the TALs a
%   file of HINT positions will hold, raises the 20 a second to their share
%   of each record, so a whole recording's events fit in it.
%   An event beyond that room waits for the next records (EDF_STREAM_SLOTS).
  candidates = [1 0.5 0.25 0.2 0.125 0.1 0.05 0.04 0.025 0.02 0.01 0.008 0.005 0.004 0.002 0.001];
  if nargin >= 8
    % A writer that must have each sample on disk soon keeps its records short.
    candidates = candidates(candidates <= longest + 1e-12);
  end
  samples = rate * candidates;
  whole = abs(samples - round(samples)) < 1e-6 * samples & round(samples) >= 1;
  candidates = candidates(whole);
  samples = round(samples(whole));
  if isempty(candidates)
    [p, q] = rat(rate, 1e-9 * rate);
    if abs(p / q - rate) > 1e-9 * rate || q > 100
      check_misuse('', 'A rate of %.10g Hz gives no whole number of samples in a data record.', ...
            rate);
    end
    candidates = q;
    samples = p;
  end
  if nargin < 6
    event_bytes = 0;
  end
  if nargin < 7
    reserve = 0;
  end
  slots = zeros(size(candidates));
  for k = 1:numel(candidates)
    share = 0;
    if isfinite(hint)
      share = ceil(event_bytes / max(1, ceil(hint / samples(k))));
    end
    slots(k) = slot_size(candidates(k), width, text_bytes, share, reserve);
  end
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

function bytes = slot_size(duration, width, text_bytes, share, reserve)
  % A time-keeping TAL of up to 24 bytes ("+99999999.9999999" and its
  % delimiters); the rate's TALs of 64 bytes (or the events' share); one of
  % the longest text with onset and duration (40 bytes), which also covers
  % the end of a record that the next TAL did not fit into.
  room = max(64 * ceil(20 * duration), share) + text_bytes + 40 + reserve;
  bytes = width * ceil((24 + room) / width);
end

function edf_stream_annotate(w, onsets, durations, texts)
% EDF_STREAM_ANNOTATE  Place events in a writer's file, on the file's clock.
%   EDF_STREAM_ANNOTATE(W, ONSETS, DURATIONS, TEXTS) places N events: TEXTS
%   (a 1-by-N cell of UTF-8 texts, or one char row for one event; control
%   characters become spaces) at ONSETS seconds from sample 0 (1-by-N),
%   lasting DURATIONS seconds (1-by-N, or one value for all; NaN for none).
%   A text longer than the writer's annotation_text_bytes is shortened at a
%   character's edge and ends in '...' (EDF_TEXT_FIT), and counted
%   (EDF_STREAM_CLOSE's shortened_texts); the writer never warns. Each event
%   goes into the first data record written whose end is after its onset
%   and that has room, else into the records after it (a TAL carries its
%   own onset); at close, into the room left in the records written, and
%   what even they cannot hold into the events sidecar (EDF_STREAM_CLOSE).
%   The cost is linear in N, whatever waits already.
%
%   Errors: 'vexora:mex:invalidArgument' (a closed writer, ONSETS not finite
%   times, DURATIONS not times or NaN, TEXTS not N texts),
%   'vexora:file:writeFailed' (writing failed before).
%
%   See also EDF_STREAM_APPEND, EDF_STREAM_CLOSE, EDF_TEXT_FIT.
  s = edf_stream_usable(w);
  if ~isnumeric(onsets) || ~isreal(onsets) || ~all(isfinite(onsets(:)))
    check_misuse('', 'ONSETS must be finite times in seconds.');
  end
  n = numel(onsets);
  onsets = reshape(double(onsets), 1, []);
  if ~isnumeric(durations) || ~isreal(durations) || ~(isscalar(durations) || numel(durations) == n) ...
     || any(durations(:) < 0 | isinf(durations(:)))
    check_misuse('', 'DURATIONS must be one or %d times in seconds, or NaN.', n);
  end
  durations = reshape(double(durations), 1, []);
  if isscalar(durations)
    durations = repmat(durations, 1, n);
  end
  if ischar(texts) && (isrow(texts) || isempty(texts)) && n == 1
    texts = {reshape(texts, 1, [])};
  end
  if ~iscell(texts) || numel(texts) ~= n || ~all(cellfun('isclass', texts, 'char')) ...
     || any(cellfun('size', texts, 1) > 1)
    check_misuse('', 'TEXTS must be a cell of %d texts (or one text for one event).', n);
  end
  if n == 0
    return;
  end
  [texts, shortened] = edf_text_fit(reshape(texts, 1, []), s.text_bytes);
  s.shortened = s.shortened + sum(shortened);
  [bytes, stop] = edf_tals(onsets, durations, texts);
  s.events = edf_queue_push(s.events, onsets, floor(onsets * s.rate + 1e-6), bytes, stop);
  w('state') = s;
end

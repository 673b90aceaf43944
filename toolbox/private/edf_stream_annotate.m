function edf_stream_annotate(w, onset, duration, text)
% EDF_STREAM_ANNOTATE  Place an event in a writer's file, on the file's clock.
%   EDF_STREAM_ANNOTATE(W, ONSET, DURATION, TEXT) places TEXT (UTF-8, at
%   most the writer's annotation_text_bytes bytes; control characters become
%   spaces) at ONSET seconds from sample 0, lasting DURATION seconds (NaN
%   for none). It goes into the next data record written whose end is after
%   ONSET and that has room; at close, into the room left in the last
%   records, so an event arriving after its record was written is kept.
%
%   See also EDF_STREAM_APPEND, EDF_STREAM_CLOSE.
  s = edf_stream_usable(w);
  if ~isnumeric(onset) || ~isscalar(onset) || ~isfinite(onset) || ~isnumeric(duration) || ~isscalar(duration) ...
     || duration < 0 || isinf(duration)
    vx_misuse('', 'ONSET must be a finite time and DURATION a time or NaN.');
  end
  if ~ischar(text) || numel(unicode2native(text, 'UTF-8')) > s.text_bytes
    vx_misuse('', 'TEXT must be a text of at most %d bytes in UTF-8.', s.text_bytes);
  end
  w('state') = edf_stream_note(s, double(onset), double(duration), text);
end

function edf_stream_gap(w, count, text)
% EDF_STREAM_GAP  Fill COUNT positions after the last one and mark them as a gap.
%   EDF_STREAM_GAP(W, COUNT, TEXT) fills COUNT positions (physical 0; the
%   counter its lowest value) and marks them with TEXT (see RECORDING_MARKS 'gap':
%   "BAD reconnect gap: 2.35 s" as it stands; a text not starting "BAD gap"
%   or "BAD reconnect gap" gets the prefix "BAD gap: "). The next
%   EDF_STREAM_APPEND continues after them. VX_LOAD drops the positions
%   again and lists the gap in RECORDING.gaps.
%
%   See also EDF_STREAM_APPEND.
  s = edf_stream_usable(w);
  if ~isnumeric(count) || ~isscalar(count) || count < 0 || count ~= round(count) || ~isfinite(count)
    check_misuse('', 'COUNT must be a whole number of positions.');
  end
  if count == 0
    return;
  end
  s = edf_stream_note(s, s.next / s.rate, count / s.rate, recording_marks('gap', text));
  s.gap = s.gap + count;
  s = edf_stream_fill(w, s, count);
  w('state') = edf_stream_tick(w, s);
end

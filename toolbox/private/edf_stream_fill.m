function s = edf_stream_fill(w, s, count)
% EDF_STREAM_FILL  Fill COUNT positions after the last one (physical 0; the counter its lowest value).
%   S = EDF_STREAM_FILL(W, S, COUNT) pushes the fill in pieces of at most
%   S.window positions, so a long gap costs time but no memory.
  while count > 0
    piece = min(count, s.window);
    s = edf_stream_push(w, s, repmat(s.ranges.fill(:), 1, piece));
    count = count - piece;
  end
end

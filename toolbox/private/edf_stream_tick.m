function s = edf_stream_tick(w, s)
% EDF_STREAM_TICK  Flush when a second of wall time has passed since the last flush.
  if toc(s.clock) >= 1
    s = edf_stream_sync(w, s);
  end
end

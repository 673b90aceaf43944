function s = edf_stream_tick(w, s)
% EDF_STREAM_TICK  Flush once the oldest sample in the records written since the last flush has waited long enough.
%   S = EDF_STREAM_TICK(W, S) flushes (EDF_STREAM_SYNC) when that sample
%   was given S.flush_after seconds ago or more; a sample still in the
%   record being filled waits for its record (a file holds whole records
%   only), so it reaches the disk within a record's duration plus
%   S.flush_after of being given, when the writer is called that often.
  if ~isnan(s.unflushed_since) && toc(s.clock) - s.unflushed_since >= s.flush_after
    s = edf_stream_sync(w, s);
  end
end

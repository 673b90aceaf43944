function edf_stream_flush(w)
% EDF_STREAM_FLUSH  Flush a writer's file now and bring its header's record count up to date.
%   EDF_STREAM_FLUSH(W) writes nothing new: the records completed so far
%   reach the operating system, then the header says how many there are.
%   Raises 'vexora:file:writeFailed' when a write or flush fails.
%
%   See also EDF_STREAM_APPEND, EDF_STREAM_CLOSE.
  s = edf_stream_usable(w);
  w('state') = edf_stream_sync(w, s);
end

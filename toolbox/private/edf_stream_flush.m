function edf_stream_flush(w, when)
% EDF_STREAM_FLUSH  Flush a writer's file now and bring its header's record count up to date.
%   EDF_STREAM_FLUSH(W) writes nothing new: the records completed so far
%   reach the operating system, then the header says how many there are.
%   EDF_STREAM_FLUSH(W, 'due') does so only when the flush policy asks for
%   it (EDF_STREAM_TICK): for a caller that looks in often, also when no
%   sample came. Raises 'vexora:file:writeFailed' when a write or flush
%   fails.
%
%   See also EDF_STREAM_APPEND, EDF_STREAM_CLOSE.
  s = edf_stream_usable(w);
  if nargin >= 2 && strcmp(when, 'due')
    w('state') = edf_stream_tick(w, s);
  else
    w('state') = edf_stream_sync(w, s);
  end
end

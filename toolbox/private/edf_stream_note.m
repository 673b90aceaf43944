function s = edf_stream_note(s, onset, duration, text)
% EDF_STREAM_NOTE  Queue an annotation for the next data record written with room for it.
%   S = EDF_STREAM_NOTE(S, ONSET, DURATION, TEXT) queues a TAL (see EDF_TAL)
%   in the writer's state S; records written from then on take it once the
%   record holding ONSET or a later one is written.
  s.pending(end + 1) = struct('onset', onset, 'bytes', edf_tal(onset, duration, text));
end

function s = edf_stream_note(s, onset, duration, text)
% EDF_STREAM_NOTE  Queue one of the writer's own marks for the next data record written with room for it.
%   S = EDF_STREAM_NOTE(S, ONSET, DURATION, TEXT) queues a TAL (see EDF_TAL)
%   in the writer's queue of marks in S; records written from then on take
%   it, before the events given to the writer, once the record holding
%   ONSET or a later one is written.
  bytes = edf_tal(onset, duration, text);
  s.marks = edf_queue_push(s.marks, onset, floor(onset * s.rate + 1e-6), bytes, numel(bytes));
end

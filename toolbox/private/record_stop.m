function st = record_stop(st)
% RECORD_STOP  Stop the recording's stream: it never outlives the
%   recording; a stop that fails is reported, and every sample read stays.
%   What the stop discarded (packets past the end) is counted.
  if isempty(vx_session())
    return;
  end
  try
    streaming = vx_gateway('is_streaming');
    if streaming.streaming
      stopped = vx_gateway('stop_stream');
      st.discarded_at_stop = stopped.drained_chunks;
    end
  catch err
    st.stop_error = err.message;
    identifier = err.identifier;
    if isempty(identifier)
      identifier = 'vexora:record:stopFailed';
    end
    warning(identifier, 'vx_record: the stream could not be stopped: %s', err.message);
  end
  s = vx_session();
  if ~isempty(s)
    s.stream.pending = [];
    vx_session(s);
  end
end

function st = record_stop(st)
% RECORD_STOP  Stop the recording's stream: it never outlives the
%   recording; a stop that fails is reported, and every sample read stays.
%   What the stop discarded (packets past the end) is counted.
  if isempty(session_record())
    return;
  end
  try
    streaming = gateway_call('is_streaming');
    if streaming.streaming
      stopped = gateway_call('stop_stream');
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
  s = session_record();
  if ~isempty(s)
    s.stream.pending = [];
    session_record(s);
  end
end

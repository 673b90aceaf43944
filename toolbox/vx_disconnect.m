function result = vx_disconnect()
% VX_DISCONNECT  Disconnect from the headset.
%   VX_DISCONNECT() stops a running stream, disconnects the headset and
%   releases it. The SDK stays open, so VX_SCAN and VX_CONNECT are quick
%   afterwards; VX_CLOSE closes it too. Disconnecting with no headset
%   connected does nothing and is not an error.
%
%   RESULT = VX_DISCONNECT() returns a struct with the fields
%     was_connected   true when a headset was connected (logical)
%     was_streaming   true when a stream was running (logical)
%     discarded_chunks  packets the stream had delivered that were never read
%                     and are now discarded (count)
%
%   Example:
%     vx_connect();
%     vx_disconnect();
%
%   See also VX_CONNECT, VX_STOP, VX_CLOSE.
  r = gateway_call('disconnect');
  session_record([]);
  if nargout > 0
    result = struct('was_connected', r.was_connected, 'was_streaming', r.was_streaming, ...
                    'discarded_chunks', r.drained_chunks);
  end
end

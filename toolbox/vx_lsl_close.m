function closed = vx_lsl_close()
% VX_LSL_CLOSE  Stop publishing the headset's stream on the Lab Streaming Layer.
%   VX_LSL_CLOSE() closes the outlets VX_LSL_OPEN opened (the samples and
%   the markers): whatever the gateway took from the stream before, and
%   every event still waiting to be sent (one placed on a sample the clock
%   fit has not placed yet goes out at the moment of the close), is pushed
%   first. Closing when nothing is open does nothing. The stream itself, its
%   reads and any recording go on.
%
%   CLOSED = VX_LSL_CLOSE() returns a struct: closed (false when nothing was
%   open), samples_pushed, markers_pushed, chunks_dropped (packets the
%   outlet could not keep up with) and chunks_skipped (packets of another
%   channel count than the outlet's).
%
%   Example:
%     % needs: liblsl
%     vx_connect();
%     vx_lsl_open();
%     vx_start();
%     pause(10);
%     vx_stop();
%     c = vx_lsl_close();
%     fprintf('%d samples went out\n', c.samples_pushed);
%
%   See also VX_LSL_OPEN, VX_STOP.
  events_publish(true);
  r = gateway_call('lsl_close');
  if nargout > 0
    closed = r;
  end
end

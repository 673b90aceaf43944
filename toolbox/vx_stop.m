function [result, rest] = vx_stop()
% VX_STOP  Stop the stream.
%   VX_STOP() stops the stream and waits until the headset has stopped.
%   Packets delivered but not read by then are discarded; VX_STOP warns
%   ('vexora:mex:unreadDiscarded') when that happens and no output is asked
%   for.
%   [RESULT, REST] = VX_STOP() first reads what is waiting, as VX_READ(0)
%   does, and returns it in REST, so that at most the packets that arrive
%   between that read and the stop are discarded.
%
%   RESULT is a struct with the fields
%     stopped            true when a stream was running (logical)
%     discarded_chunks   packets delivered but never read, now discarded
%
%   Stopping with no stream running does nothing and is not an error.
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:state:streaming' when the stream does not stop within 10 s;
%   'vexora:sdk:*' for SDK failures.
%
%   Example:
%     % needs: a stream
%     b = vx_read();
%     [~, rest] = vx_stop();          % what arrived since, not discarded
%     data = [b.data, rest.data];
%
%   See also VX_START, VX_READ.
  if nargout > 1
    rest = vx_read(0);
  end
  r = gateway_call('stop_stream');
  s = session_record();
  if ~isempty(s)
    s.stream.pending = [];
    session_record(s);
  end
  if nargout > 0
    result = struct('stopped', r.stopped, 'discarded_chunks', r.drained_chunks);
  elseif r.drained_chunks > 0
    warning('vexora:mex:unreadDiscarded', 'vx_stop: %d packet(s) delivered but not read were discarded.', ...
            r.drained_chunks);
  end
end

function latency = vx_set_link_latency(ms)
% VX_SET_LINK_LATENCY  The radio link's fixed latency the clock fit assumes.
%   VX_SET_LINK_LATENCY(MS) tells the toolbox that packets reach the host
%   MS milliseconds (0 to 10000) after their last sample was taken, beside
%   the jitter: the one part of the link's timing that no arrival reveals,
%   since it moves every arrival alike. Every event's placement moves by the
%   change (see VX_CLOCK_FIT). VX_SET_LINK_LATENCY([]) goes back to the
%   connected model's own (the guide's table of models). It holds for the connected headset until VX_CONNECT, and
%   across the reconnects of VX_RECORD. Measure it once for a headset with
%   a photodiode or a loopback of a trigger, and set it after connecting.
%
%   LATENCY = VX_SET_LINK_LATENCY(...) returns latency_s, latency_source
%   ('set' or 'model') and model_latency_s.
%
%   Errors: 'vexora:state:notConnected' without a connection;
%   'vexora:mex:invalidArgument' for MS outside 0 to 10000.
%
%   Example:
%     vx_connect();
%     vx_set_link_latency(14.5);   % measured for this headset and dongle
%
%   See also VX_CLOCK_FIT, VX_CONNECT.
  if nargin < 1
    check_misuse('vx_set_link_latency', 'give the latency in ms, or [] for the model''s.');
  end
  s = session_require();
  if isempty(ms)
    answer = gateway_call('set_link_latency', struct());
  else
    ms = check_value('vx_set_link_latency', 'MS', ms, 'number', 0, 10000);
    answer = gateway_call('set_link_latency', struct('latency_ms', ms));
  end
  s.link_latency_ms = ms;
  session_record(s);
  if nargout > 0
    latency = answer;
  end
end

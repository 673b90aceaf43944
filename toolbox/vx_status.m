function status = vx_status()
% VX_STATUS  What the gateway and the toolbox hold right now.
%   STATUS = VX_STATUS() returns a struct with the fields
%     core_initialized  the device SDK is open (logical)
%     connected         a headset is connected (logical)
%     streaming         its stream is running (logical)
%     device            the connected headset's name ('' when none)
%     rate              the rate set for the next or current stream (Hz;
%                       [] when no headset is connected)
%     mex_locked        vx_core_mex is locked in memory, so "clear" keeps it
%                       until VX_CLOSE (logical)
%     mex_file          the vx_core_mex file in use (text)
%     backend, backend_variant, mode  how the gateway names itself
%
%   VX_STATUS() with no output prints a summary.
%
%   Example:
%     s = vx_status();
%     if ~s.connected, vx_connect(); end
%
%   See also VX_CONNECT, VX_CLOSE.
  g = gateway_call('status');
  s = session_record();
  name = '';
  rate = [];
  if g.connected && ~isempty(s)
    name = s.device_name;
    rate = s.rate_hz;
  end
  result = struct('core_initialized', g.core_initialized, 'connected', g.connected, ...
                  'streaming', g.streaming, 'device', name, 'rate', rate, ...
                  'mex_locked', mislocked('vx_core_mex'), 'mex_file', which('vx_core_mex'), ...
                  'backend', g.backend, 'backend_variant', g.backend_variant, 'mode', g.mode);
  if nargout > 0
    status = result;
    return;
  end
  yesno = {'no', 'yes'};
  fprintf('SDK open: %s, connected: %s, streaming: %s\n', yesno{result.core_initialized + 1}, ...
          yesno{result.connected + 1}, yesno{result.streaming + 1});
  if result.connected
    fprintf('device: %s at %d Hz\n', result.device, result.rate);
  end
  fprintf('vx_core_mex: %s (locked: %s)\n', result.mex_file, yesno{result.mex_locked + 1});
end

function s = vx_require_session(link_may_be_lost)
% VX_REQUIRE_SESSION  The record of the connected device, rebuilt if lost.
%   S = VX_REQUIRE_SESSION() returns the record VX_SESSION keeps. Without one
%   (the device was connected by calling vx_core_mex directly) it is rebuilt
%   from the device's information, with the settings a connect leaves. With
%   no device connected it raises 'vexora:state:notConnected'.
%   S = VX_REQUIRE_SESSION(true) also returns the record of a device whose
%   link was lost since (its last packets can still be read).
  s = vx_session();
  if nargin > 0 && link_may_be_lost && ~isempty(s)
    status = vx_gateway('status');
    if status.manager_present
      return;
    end
  end
  connected = vx_gateway('is_connected');
  if ~connected.connected
    error('vexora:state:notConnected', 'No device connected. Call vx_connect first.');
  end
  if isempty(s)
    info = vx_gateway('get_device_info');
    features = vx_gateway('get_device_features');
    s = vx_new_session('', '', info.device_info, features.device_features);
    vx_session(s);
  end
end

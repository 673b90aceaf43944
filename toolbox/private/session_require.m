function s = session_require(link_may_be_lost)
% SESSION_REQUIRE  The record of the connected device, rebuilt if lost.
%   S = SESSION_REQUIRE() returns the record SESSION_RECORD keeps. Without one
%   (the device was connected by calling vx_core_mex directly) it is rebuilt
%   from the device's information, with the settings a connect leaves. With
%   no device connected it raises 'vexora:state:notConnected'.
%   S = SESSION_REQUIRE(true) also returns the record of a device whose
%   link was lost since (its last packets can still be read).
  s = session_record();
  if nargin > 0 && link_may_be_lost && ~isempty(s)
    status = gateway_call('status');
    if status.manager_present
      return;
    end
  end
  connected = gateway_call('is_connected');
  if ~connected.connected
    error('vexora:state:notConnected', 'No device connected. Call vx_connect first.');
  end
  if isempty(s)
    info = gateway_call('get_device_info');
    features = gateway_call('get_device_features');
    s = session_new('', '', info.device_info, features.device_features);
    session_record(s);
  end
end

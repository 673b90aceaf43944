function vx_load_config()
% VX_LOAD_CONFIG  Load the headset's stored configuration.
%   VX_LOAD_CONFIG() asks the SDK to load the connected headset's stored
%   configuration. It may be called while a stream runs.
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:sdk:*' when the SDK refuses.
%
%   Example:
%     vx_connect();
%     vx_load_config();
%
%   See also VX_CONNECT, VX_SET_CHANNEL.
  session_require();
  gateway_call('load_config');
end

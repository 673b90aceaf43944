function devices = vx_scan()
% VX_SCAN  List the headsets in range.
%   DEVICES = VX_SCAN() asks the device SDK which headsets are in range and
%   returns an N-by-1 struct array with the fields
%     name         the device name, for example 'TERN-3F1A' (text)
%     mac_address  its Bluetooth address, for example 'C4:7D:2E:10:3F:1A'
%   N is 0 when no headset is in range (that is not an error).
%
%   VX_SCAN() with no output prints the list.
%
%   Before VX_CONNECT or an explicit init the SDK is opened only for the scan
%   and closed again; after them the scan uses the open SDK.
%
%   Errors: 'vexora:sdk:*' when the SDK fails, for instance
%   'vexora:sdk:bluetoothNotEnabled' or 'vexora:sdk:bluetoothAdapterNotFound'.
%
%   Example:
%     devices = vx_scan();
%     vx_connect(devices(1).name);
%
%   See also VX_CONNECT, VX_STATUS.
  found = gateway_call('scan');
  list = found.devices;
  if nargout > 0
    devices = list;
    return;
  end
  if isempty(list)
    fprintf('No headset in range.\n');
    return;
  end
  fprintf('%d headset(s) in range:\n', numel(list));
  for k = 1:numel(list)
    fprintf('  %-12s %s\n', list(k).name, list(k).mac_address);
  end
end

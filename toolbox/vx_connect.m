function device = vx_connect(target, varargin)
% VX_CONNECT  Connect to a headset.
%   DEVICE = VX_CONNECT() connects to the first headset VX_SCAN finds.
%   DEVICE = VX_CONNECT(NAME) connects to the headset named NAME, for
%   example 'WREN-C40E'.
%   DEVICE = VX_CONNECT(MAC) connects to the headset with the Bluetooth
%   address MAC, for example 'C4:7D:2E:15:C4:0E' (any letter case).
%   DEVICE = VX_CONNECT(..., 'Labels', LABELS) names the electrodes after
%   your montage: LABELS is a cell array of one text per electrode, in the
%   device's electrode order, each 1 to 12 printable ASCII characters and
%   all different (see VX_CHANNEL_MAP).
%
%   Connecting replaces any previous connection and waits up to 30 s for the
%   headset. Every connect starts from the headset's defaults: all electrodes
%   enabled, gain 1, no bias, 250 Hz.
%
%   The previous connection is kept, with its settings, stream and labels,
%   unless the target is in range and the arguments are good: the form of
%   LABELS is checked and the target looked up in a scan before anything
%   changes. How many electrodes the target has is known only once it is
%   connected (the scan does not say), unless it is the headset already
%   connected; LABELS of the wrong count are then refused and the new
%   headset disconnected again, so a failure after the previous connection
%   was replaced (the headset refuses, does not come up, or LABELS does not
%   fit it) always leaves no headset connected, never one half set up.
%
%   DEVICE is what VX_DEVICE_INFO returns: name, model, versions, serial
%   number, electrodes, motion sensors, battery, sample rates, channel map.
%
%   A connection that does not come up is an error, never a result to check:
%     'vexora:sdk:noDevicesFound'    no headset of that name or address is in
%                                    range (the message lists those that are)
%     'vexora:sdk:connectFailed'     the headset refused the connection
%     'vexora:sdk:connectTimeout'    the headset did not come up within 30 s
%     'vexora:sdk:*'                 any other failure the SDK reports
%     'vexora:mex:invalidArgument'   a bad NAME, option or LABELS
%   A headset whose firmware streams in a format the SDK does not support
%   connects with the warning 'vexora:sdk:incompatibleStream'; VX_START then
%   fails until the firmware is updated.
%
%   Example:
%     device = vx_connect('WREN-C40E');
%     fprintf('%s, %d electrodes\n', device.model, device.electrode_count);
%
%   See also VX_SCAN, VX_DEVICE_INFO, VX_DISCONNECT, VX_CHANNEL_MAP.
  if nargin < 1
    target = '';
  end
  opts = check_options('vx_connect', {'Labels', {}, @(v) check_labels('vx_connect', v, 'Labels')}, varargin);
  labels = opts.Labels;
  if isempty(target)
    target = '';
  else
    target = check_value('vx_connect', 'the device name or address', target, 'text');
  end

  % One scan names the device: it gives the address of a name, the name of
  % an address, and the list of what is in range when the target is not.
  devices = vx_scan();
  if isempty(target)
    if isempty(devices)
      error('vexora:sdk:noDevicesFound', 'No headset in range.');
    end
    hit = 1;
  elseif ~isempty(regexp(target, '^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$', 'once'))
    hit = find(strcmpi(target, {devices.mac_address}), 1);
    if isempty(hit)
      error('vexora:sdk:noDevicesFound', 'No headset with the address %s is in range%s.', target, ...
            in_range(devices));
    end
  else
    hit = find(strcmp(target, {devices.name}), 1);
  end
  if isempty(hit)
    % Refused before the connect, which would end the current connection first.
    error('vexora:sdk:noDevicesFound', 'No headset named %s is in range%s.', target, in_range(devices));
  end
  name = devices(hit).name;
  mac_address = devices(hit).mac_address;
  current = session_record();
  if ~isempty(labels) && ~isempty(current) && strcmp(current.device_name, name)
    check_label_count(labels, numel(current.electrodes), name);   % the same headset again: count known
  end

  try
    link = gateway_call('connect', struct('device_name', name));
  catch err
    forget_unless_connected();
    if strcmp(err.identifier, 'vexora:sdk:noDevicesFound')
      error('vexora:sdk:noDevicesFound', 'No headset named %s is in range%s.', name, in_range(devices));
    end
    rethrow(err);
  end
  if ~link.connected
    session_record([]);
    if strcmp(link.status_name, 'timeout')
      error('vexora:sdk:connectTimeout', 'Could not connect to %s: %s', name, link.message);
    end
    error('vexora:sdk:connectFailed', 'Could not connect to %s: %s', name, link.message);
  end
  if link.incompatible_stream
    warning('vexora:sdk:incompatibleStream', ['%s is connected, but its stream is incompatible with the ' ...
            'SDK: update the firmware. vx_start fails until then.'], name);
  end

  info = link.device_info;
  if isempty(info)
    info = gateway_call('get_device_info');
    info = info.device_info;
  end
  features = link.device_features;
  if isempty(features)
    features = gateway_call('get_device_features');
    features = features.device_features;
  end
  if ~isempty(labels) && numel(labels) ~= features.electrode_count
    session_record([]);
    try
      gateway_call('disconnect');   % the labels' error below is the one to report
    catch
    end
    check_label_count(labels, features.electrode_count, [name ' (disconnected again)']);
  end
  session_record(session_new(name, mac_address, info, features));
  if ~isempty(labels)
    vx_channel_map(labels);
  end
  if nargout > 0
    device = vx_device_info();
  end
end

function text = in_range(devices)
  if isempty(devices)
    text = ' (no headset is in range)';
  else
    text = sprintf(' (in range: %s)', strjoin({devices.name}, ', '));
  end
end

function check_label_count(labels, count, name)
  if numel(labels) ~= count
    check_misuse('vx_connect', 'LABELS must hold %d texts, one per electrode of %s (it holds %d).', ...
            count, name, numel(labels));
  end
end

% A connect that failed after the gateway let the previous headset go leaves
% no record of it behind.
function forget_unless_connected()
  try
    link = gateway_call('is_connected');
    gone = ~link.connected;
  catch
    gone = true;
  end
  if gone
    session_record([]);
  end
end

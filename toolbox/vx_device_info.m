function device = vx_device_info()
% VX_DEVICE_INFO  Information, features, battery and settings of the headset.
%   DEVICE = VX_DEVICE_INFO() returns one struct about the connected headset:
%     name, mac_address    as VX_SCAN lists it (mac_address '' when the scan
%                          did not list the device)
%     model                the model's name, for example 'WREN' (text)
%     model_code           the model's code (number)
%     firmware_version, hardware_version   for example '4.3.2' (text)
%     serial_number        (number)
%     samples_per_packet   samples the headset sends per packet
%     electrode_count      EEG electrodes
%     has_accel, has_gyro  the motion sensors it carries (logical)
%     is_bipolar           its electrodes are bipolar (logical)
%     battery_level        charge in percent (0 to 100)
%     is_charging, is_charger_connected   (logical)
%     rate                 the rate of the next or current stream (Hz)
%     rates                the rates this model streams at (Hz, ascending)
%     electrodes           one element per electrode: number, site (its
%                          10-20 position), label (the montage's name, the
%                          site unless renamed), enabled, gain (multiplier)
%                          and bias ('NONE', 'BOTH', 'POSITIVE', 'NEGATIVE')
%     channels             the channel map of the stream (see VX_CHANNEL_MAP)
%     info, features, battery   the gateway's own answers, unchanged
%
%   VX_DEVICE_INFO() with no output prints a summary.
%
%   Errors: 'vexora:state:notConnected' with no headset connected.
%
%   Example:
%     vx_connect();
%     d = vx_device_info();
%     fprintf('%s: battery %d%%, rates %s Hz\n', d.name, d.battery_level, mat2str(d.rates));
%
%   See also VX_CONNECT, VX_CHANNEL_MAP, VX_SET_CHANNEL, VX_SET_SAMPLE_RATE.
  s = session_require();
  info = gateway_call('get_device_info');
  features = gateway_call('get_device_features');
  battery = gateway_call('get_battery_info');
  i = info.device_info;
  f = features.device_features;
  b = battery.battery_info;
  result = struct('name', s.device_name, 'mac_address', s.mac_address, ...
                  'model', i.device_model.name, 'model_code', i.device_model.value, ...
                  'firmware_version', i.firmware_version.text, 'hardware_version', i.hardware_version.text, ...
                  'serial_number', i.serial_number, 'samples_per_packet', i.sample_per_packet, ...
                  'electrode_count', f.electrode_count, 'has_accel', f.has_accel, 'has_gyro', f.has_gyro, ...
                  'is_bipolar', f.is_bipolar, 'battery_level', b.level, 'is_charging', b.is_charging, ...
                  'is_charger_connected', b.is_charger_connected, 'rate', s.rate_hz, ...
                  'rates', s.model.rates_hz, 'electrodes', s.electrodes, ...
                  'channels', session_map_rows(s), 'info', i, 'features', f, 'battery', b);
  if nargout > 0
    device = result;
    return;
  end
  fprintf('%s (%s): %s, firmware %s, hardware %s, serial %d\n', result.name, result.mac_address, ...
          result.model, result.firmware_version, result.hardware_version, result.serial_number);
  sensors = {};
  if result.has_accel, sensors{end + 1} = 'accelerometer'; end
  if result.has_gyro, sensors{end + 1} = 'gyroscope'; end
  if isempty(sensors), sensors = {'no motion sensor'}; end
  fprintf('%d electrodes (%s), %s\n', result.electrode_count, strjoin({result.electrodes.label}, ' '), ...
          strjoin(sensors, ', '));
  fprintf('battery %d%%%s; %d Hz (allowed: %s Hz)\n', result.battery_level, ...
          ifelse(result.is_charging, ', charging', ''), result.rate, ...
          strjoin(arrayfun(@num2str, result.rates, 'UniformOutput', false), ', '));
end

function out = ifelse(condition, yes, no)
  if condition
    out = yes;
  else
    out = no;
  end
end

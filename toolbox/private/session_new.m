function s = session_new(device_name, mac_address, info, features)
% SESSION_NEW  The record of a device just connected.
%   S = SESSION_NEW(DEVICE_NAME, MAC_ADDRESS, INFO, FEATURES) builds the
%   record that SESSION_RECORD keeps, from the gateway's device information and
%   features. Every connect restores the device's channel settings (all
%   electrodes enabled, gain 1, no bias) and its rate of 250 Hz, and so does
%   the record; the link latency the clock fit assumes is the model's
%   (LINK_LATENCY_MS empty) until set. CONNECTED_CLOCK_S is the host's
%   clock (VX_CLOCK) when the record was made: where a session's events
%   can begin.
  count = features.electrode_count;
  model = session_model(info.device_model.value, count);
  settings = session_channel_settings();   % the first rows are what a connect restores
  electrodes = struct('number', num2cell(1:count), 'site', model.sites, 'label', model.sites, ...
                      'enabled', true, 'gain', settings.gains{1, 1}, 'bias', settings.bias{1, 2});
  s = struct('device_name', device_name, 'mac_address', mac_address, 'info', info, ...
             'features', features, 'model', model, 'electrodes', electrodes(:), ...
             'rate_hz', 250, 'stream', session_stream(250), 'events_token', [now(), rand()], ...
             'link_latency_ms', [], 'connected_clock_s', clock_now());
end

function sidecar = bids_sidecar(recording, task, options, duration)
% BIDS_SIDECAR  The *_eeg.json sidecar of a recording, its keys in a fixed order.
%   SIDECAR = BIDS_SIDECAR(RECORDING, TASK, OPTIONS, DURATION) holds the
%   keys BIDS requires (TaskName, EEGReference, SamplingFrequency,
%   PowerLineFrequency, SoftwareFilters: "n/a", the toolbox filters
%   nothing), the device (Manufacturer, ManufacturersModelName,
%   DeviceSerialNumber, SoftwareVersions: the firmware), the channel
%   counts (EEG rows; MiscChannelCount: every other row, the motion
%   sensors and the counter, as MNE-Python reads them; ECG, EMG, EOG and
%   trigger 0), RecordingDuration (DURATION, s, the data file's span),
%   RecordingType "continuous", and "ClockFit" when the recording carries
%   a fitted clock (BIDS_CLOCK_FIT). OPTIONS has power_line ([]: "n/a")
%   and reference.
  device = struct();
  if isfield(recording, 'device') && isstruct(recording.device)
    device = recording.device;
  end
  eeg = sum(strcmp(recording.channels.kinds, 'EEG'));
  count = numel(recording.channels.kinds);
  line = 'n/a';
  if ~isempty(options.power_line)
    line = options.power_line;
  end
  rows = {
    'TaskName', task
    'Manufacturer', 'Vexora'
    'ManufacturersModelName', text_of(device, 'model')
    'DeviceSerialNumber', text_of(device, 'serial_number')
    'SoftwareVersions', text_of(device, 'firmware_version')
    'SamplingFrequency', recording.rate
    'PowerLineFrequency', line
    'EEGReference', options.reference
    'SoftwareFilters', 'n/a'
    'EEGChannelCount', eeg
    'ECGChannelCount', 0
    'EMGChannelCount', 0
    'EOGChannelCount', 0
    'MiscChannelCount', count - eeg
    'TriggerChannelCount', 0
    'RecordingDuration', duration
    'RecordingType', 'continuous'
  };
  sidecar = struct();
  for k = 1:size(rows, 1)
    sidecar.(rows{k, 1}) = rows{k, 2};
  end
end

function t = text_of(s, name)
  t = 'n/a';
  if isfield(s, name) && ~isempty(s.(name))
    v = s.(name);
    if isnumeric(v)
      if isfinite(v)
        t = sprintf('%.0f', v);
      end
    else
      t = v;
    end
  end
end

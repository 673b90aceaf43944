function summary = live_acquisition(device_name, seconds, rate_hz)
% LIVE_ACQUISITION  Record a few seconds of EEG through vx_core_mex.
%   SUMMARY = LIVE_ACQUISITION() scans for headsets, connects to the first one
%   found, streams for 5 seconds at 500 Hz, places an annotation, and prints
%   what arrived. SUMMARY is a struct with the recorded DATA (channels by
%   samples), the device information and the stream's figures.
%
%   LIVE_ACQUISITION(DEVICE_NAME, SECONDS, RATE_HZ) connects to the named
%   device and records SECONDS seconds at RATE_HZ.
%
%   The recording fails loudly: a dropped chunk or a gap in the device's
%   sample counter is an error, not a warning.
  if nargin < 2 || isempty(seconds), seconds = 5; end
  if nargin < 3 || isempty(rate_hz), rate_hz = 500; end

  found = vx_core_mex('scan');
  fprintf('%d device(s) in range\n', numel(found.devices));
  if nargin < 1 || isempty(device_name)
    if isempty(found.devices)
      error('live_acquisition:noDevice', 'No device in range.');
    end
    device_name = found.devices(1).name;
  end

  cleanup = onCleanup(@() vx_core_mex('close'));
  link = vx_core_mex('connect', struct('device_name', device_name));
  if ~link.connected
    error('live_acquisition:notConnected', 'Could not connect to %s: %s', device_name, link.message);
  end
  info = link.device_info;
  fprintf('connected to %s: %s, firmware %s, serial %d, %d electrodes\n', device_name, ...
          info.device_model.name, info.firmware_version.text, info.serial_number, ...
          link.device_features.electrode_count);
  battery = vx_core_mex('get_battery_info');
  fprintf('battery %d%%\n', battery.battery_info.level);

  vx_core_mex('set_sample_rate', struct('rate_hz', rate_hz));
  started = vx_core_mex('start_stream', struct('max_buffer_chunks', 1024));
  fprintf('streaming at %d Hz\n', started.sample_frequency_hz);

  blocks = {};
  dropped = 0;
  sizes = [];
  stamps = [];
  t0 = tic;
  annotated = false;
  while toc(t0) < seconds
    chunk = vx_core_mex('read_chunk', struct('timeout_ms', 200));
    dropped = dropped + chunk.meta.dropped_chunks;
    if chunk.meta.available
      blocks{end + 1} = chunk.data; %#ok<AGROW>
      sizes = [sizes, chunk.meta.chunk_sizes]; %#ok<AGROW>
      stamps = [stamps, chunk.meta.received_at]; %#ok<AGROW>
    end
    if ~annotated && toc(t0) > seconds / 2
      vx_core_mex('annotate', struct('message', 'eyes closed'));
      annotated = true;
    end
  end
  elapsed = toc(t0);
  stopped = vx_core_mex('stop_stream');
  notes = vx_core_mex('get_annotations');
  data = [blocks{:}];

  if dropped > 0
    error('live_acquisition:dropped', '%d chunk(s) were dropped.', dropped);
  end
  counter = data(end, :);
  gaps = find(diff(counter) ~= 1);
  if ~isempty(gaps)
    error('live_acquisition:gap', 'The sample counter jumps after sample %d.', gaps(1));
  end
  eeg = data(1:link.device_features.electrode_count, :);

  % Rate by arrival: the samples after the first chunk over the time they took.
  arrival_rate = sum(sizes(2:end)) / (stamps(end) - stamps(1));
  fprintf('%d channels x %d samples in %d chunks (%.1f samples/s by arrival), %d unread at stop\n', ...
          size(data, 1), size(data, 2), numel(sizes), arrival_rate, stopped.drained_chunks);
  fprintf('EEG range %.1f to %.1f uV, RMS %.1f uV\n', min(eeg(:)), max(eeg(:)), sqrt(mean(eeg(:) .^ 2)));
  fprintf('%d annotation(s): %s\n', numel(notes.annotations), strjoin(notes.annotations, ', '));

  summary = struct('device', device_name, 'device_info', info, 'rate_hz', started.sample_frequency_hz, ...
                   'data', data, 'elapsed_s', elapsed, 'annotations', {notes.annotations});
end

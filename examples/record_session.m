function summary = record_session(device, seconds, rate_hz, out_dir)
%RECORD_SESSION  Record a session and save it in the files EEG labs exchange.
%   SUMMARY = RECORD_SESSION() scans for headsets, connects to the first one
%   found, sets 500 Hz and every electrode on at gain x1, and records 10
%   seconds with a progress line and a few annotations straight into a BDF+
%   file, written as the recording runs (so nothing is lost whatever ends
%   it, and memory stays flat however long it runs). It then reads the file
%   back and writes it as EDF+ and MAT files too, with a PNG of its last
%   seconds and one of each EEG channel's spectrum, into a new folder under
%   the current one. It ends with a summary, the signal check's table (one
%   line per EEG channel) among it, and returns it as a struct.
%
%   RECORD_SESSION(DEVICE, SECONDS, RATE_HZ, OUT_DIR) chooses the device (a
%   name or MAC address; '' for the first found), the duration, the rate
%   and the output folder ('' for a new folder named after the time).
%
%   SUMMARY fields: device, model, rate, channels, samples, duration (s),
%   dropped_chunks, dropped_samples, discarded_at_stop, annotations, ended
%   (why the recording ended), files (cell array of the paths written),
%   folder and quality (VX_SIGNAL_QUALITY of the recording).
%
%   Example:
%     record_session('', 30, 1000, 'session1');
%
%   See also VX_RECORD, VX_SAVE, VX_PLOT_RECORDING, VX_PLOT_SPECTRUM,
%   VX_SIGNAL_QUALITY.
  if nargin < 1, device = ''; end
  if nargin < 2 || isempty(seconds), seconds = 10; end
  if nargin < 3 || isempty(rate_hz), rate_hz = 500; end
  if nargin < 4 || isempty(out_dir)
    out_dir = ['session-' datestr(now(), 'yyyymmdd-HHMMSS')];
  end

  closer = onCleanup(@() vx_close());
  found = vx_scan();
  fprintf('%d device(s) in range\n', numel(found));
  if isempty(device)
    link = vx_connect();
  else
    link = vx_connect(device);
  end
  fprintf('connected to %s (%s, firmware %s)\n', link.name, link.info.device_model.name, ...
          link.info.firmware_version.text);

  rate = vx_set_sample_rate(rate_hz);
  for electrode = 1:link.features.electrode_count
    vx_set_channel(electrode, 'Enabled', true, 'Gain', 1);
  end
  map = vx_channel_map();
  fprintf('%g Hz, %d channels: %s\n', rate, numel(map.labels), strjoin(map.labels, ' '));

  % A few events spread over the session, as an experimenter would mark them.
  marks = {0.2 * seconds, 'eyes closed'; 0.5 * seconds, 'eyes open'; 0.8 * seconds, 'blink'};
  if ~exist(out_dir, 'dir')
    mkdir(out_dir);
  end
  files = {fullfile(out_dir, 'recording.edf'), fullfile(out_dir, 'recording.bdf'), ...
           fullfile(out_dir, 'recording.mat'), fullfile(out_dir, 'recording.png'), ...
           fullfile(out_dir, 'recording-spectrum.png')};
  recording = vx_record(seconds, 'Annotations', marks, 'File', files{2});
  if ~strcmp(recording.ended.reason, 'duration')
    fprintf('\nthe recording ended early (%s): %s\n', recording.ended.reason, recording.ended.message);
  end

  % The file is the recording; the other formats and the plot are made from it.
  stored = vx_load(files{2});
  vx_save(stored, files{1});
  vx_save(stored, files{3});
  figure_handle = vx_plot_recording(stored, 'File', files{4});
  close(figure_handle);
  figure_handle = vx_plot_spectrum(stored, 'File', files{5});
  close(figure_handle);
  [quality, quality_table] = vx_signal_quality(stored);

  summary = struct('device', link.name, 'model', recording.device.model, 'rate', recording.rate, ...
                   'channels', numel(recording.channels.labels), 'samples', recording.samples, ...
                   'duration', recording.duration, 'dropped_chunks', recording.drops.chunks, ...
                   'dropped_samples', recording.drops.samples, ...
                   'discarded_at_stop', recording.drops.discarded_at_stop, ...
                   'annotations', {recording.annotations.text}, 'ended', recording.ended.reason, ...
                   'files', {files}, 'folder', out_dir, 'quality', quality);
  fprintf('\nrecorded %s (%s): %g Hz, %d channels, %d samples over %.2f s\n', summary.device, ...
          summary.model, summary.rate, summary.channels, summary.samples, summary.duration);
  fprintf('dropped: %d chunk(s), %d sample(s); discarded at stop: %d chunk(s)\n', summary.dropped_chunks, ...
          summary.dropped_samples, summary.discarded_at_stop);
  fprintf('annotations: %s\n', strjoin(summary.annotations, ', '));
  for k = 1:numel(recording.clock_fit)   % how well events sit on the samples
    fit = recording.clock_fit(k);
    fprintf('clock: the headset runs %+.1f ppm against the host; arrivals fit to %.2f ms over %d packets\n', ...
            fit.drift_ppm, 1e3 * fit.residual_s, fit.packets_used);
  end
  fprintf('files written to %s:\n', out_dir);
  fprintf('  %s\n', files{:});
  fprintf('signal check (%g Hz line):\n%s', quality.line_frequency, quality_table);
end

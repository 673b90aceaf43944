function recording = synthetic_recording(seconds, rate, disabled, lost, notes)
% SYNTHETIC_RECORDING  A recording shaped as a LYX headset's, EEG-like values.
%   RECORDING = SYNTHETIC_RECORDING(SECONDS, RATE, DISABLED, LOST, NOTES)
%   builds the struct that vx_record returns for a LYX headset (32
%   electrodes of the 10-20 cap, accelerometer, gyroscope, sample counter:
%   39 channels, fewer by the electrodes DISABLED, 0-based numbers) streamed
%   for SECONDS at RATE Hz. LOST is an L-by-2 list [first count] of sample
%   positions the stream lost; NOTES an A-by-2 cell {onset_s, text}.
%
%   The values are deterministic and EEG-like: a waxing 10 Hz alpha rhythm
%   (strongest at the back), a 1/f-like background, 50 Hz mains and blinks of
%   about 150 uV on the frontal sites, so the EEG spans about +-200 uV; the
%   accelerometer reads about 1 g with a slow sway, the gyroscope a few
%   deg/s, and the counter the sample position.
  sites = {'Fp1', 'Fp2', 'AF3', 'AF4', 'F7', 'F3', 'Fz', 'F4', 'F8', 'FC5', 'FC1', 'FC2', 'FC6', 'T7', ...
           'C3', 'Cz', 'C4', 'T8', 'CP5', 'CP1', 'CP2', 'CP6', 'P7', 'P3', 'Pz', 'P4', 'P8', 'PO3', ...
           'PO4', 'O1', 'Oz', 'O2'};
  if isempty(lost)
    lost = zeros(0, 2);
  end
  electrodes = setdiff(0:31, disabled);
  total = round(seconds * rate);
  keep = true(1, total);
  for k = 1:size(lost, 1)
    keep(lost(k, 1) + 1:lost(k, 1) + lost(k, 2)) = false;
  end
  sample = find(keep) - 1;
  t = sample / rate;

  eeg = zeros(numel(electrodes), numel(t));
  blinks = 1.3:3.7:seconds;
  for k = 1:numel(electrodes)
    e = electrodes(k);
    back = 0.3 + 0.7 * e / 31;
    alpha = 22 * back * (0.6 + 0.4 * sin(2 * pi * t / (10 + e / 2) + e)) .* sin(2 * pi * 10 * t + e);
    background = zeros(size(t));
    for f = [1.3 2.9 4.7 7.1 13.3 21.7 33.1]
      background = background + (9 / sqrt(f)) * sin(2 * pi * f * t + 1.7 * e + f);
    end
    signal = alpha + background + 6 * sin(2 * pi * 50 * t + e / 5);
    if any(strncmp(sites{e + 1}, {'Fp', 'AF', 'F'}, 1)) && ~strncmp(sites{e + 1}, 'FC', 2)
      for b = blinks
        signal = signal + (110 + 60 * mod(b, 1)) * exp(-((t - b) / 0.12) .^ 2);
      end
    end
    eeg(k, :) = signal;
  end
  sway = sin(2 * pi * 0.13 * t);
  accel = [0.02 * sway; -0.03 + 0.01 * cos(2 * pi * 0.07 * t); 0.998 + 0.004 * sway];
  gyro = [1.5 * cos(2 * pi * 0.13 * t); -0.8 * sway; 0.3 * sin(2 * pi * 0.31 * t)];
  motion = {'AccX', 'AccY', 'AccZ', 'GyroX', 'GyroY', 'GyroZ'};

  count = numel(electrodes);
  recording.data = [eeg; accel; gyro; sample];
  recording.time = t;
  recording.sample = sample;
  recording.rate = rate;
  recording.channels = struct('labels', {[sites(electrodes + 1), motion, {'Counter'}]}, ...
                              'kinds', {[repmat({'EEG'}, 1, count), repmat({'accelerometer'}, 1, 3), ...
                                         repmat({'gyroscope'}, 1, 3), {'counter'}]}, ...
                              'units', {[repmat({'uV'}, 1, count), {'g', 'g', 'g', 'deg/s', 'deg/s', 'deg/s', ''}]}, ...
                              'electrodes', [electrodes, NaN(1, 7)]);
  if isempty(notes)
    notes = cell(0, 2);
  end
  onset = [notes{:, 1}];
  recording.annotations = struct('onset', onset, 'sample', round(onset * rate), 'text', {notes(:, 2)'});
  recording.start_time = 1741170896.375;  % 2025-03-05 10:34:56.375 UTC
  recording.device = struct('name', 'LYX-91E4', 'model', 'LYX', 'serial_number', 3131100902, ...
                            'firmware_version', '5.2.0');
  recording.drops = struct('chunks', size(lost, 1), 'samples', sum(lost(:, 2)), 'discarded_at_stop', 0);
  recording.duration = total / rate;
end

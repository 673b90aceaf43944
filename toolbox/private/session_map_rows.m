function map = session_map_rows(s)
% SESSION_MAP_ROWS  The channel map of the stream the record S describes.
%   MAP = SESSION_MAP_ROWS(S) returns a struct whose fields each hold one entry
%   per row of the stream's data, in the device's order: the enabled
%   electrodes, then the accelerometer's x, y and z when the device has one,
%   then the gyroscope's, then the sample counter. Fields (1-by-N each):
%     labels      the electrode's label (its site unless a montage renamed
%                 it), or AccX ... GyroZ, Counter (cell of texts)
%     kinds       'EEG', 'accelerometer', 'gyroscope' or 'counter' (cell)
%     units       'uV', 'g', 'deg/s' or '' (the counter counts samples)
%     electrodes  the electrode number (1 to electrode_count) of an EEG row,
%                 NaN for the others (double)
%     sites       the electrode's 10-20 site as the device names it, '' for
%                 the other rows (cell)
%     gains       the electrode's gain multiplier, 1 for the others (double)
%     full_scale  the row's symmetric full-scale range in its units, as the
%                 stream delivers it (the model's, see SESSION_MODEL): a value
%                 is within -full_scale to +full_scale. For EEG it is the
%                 same at every gain (the electrode's input range is
%                 full_scale / gain); NaN for the counter (double)
  e = s.electrodes([s.electrodes.enabled]);
  fs = s.model.full_scale;
  motion = cell(0, 4);
  if s.features.has_accel
    motion = [motion; {'AccX', 'accelerometer', 'g', fs(2); 'AccY', 'accelerometer', 'g', fs(2); ...
                       'AccZ', 'accelerometer', 'g', fs(2)}];
  end
  if s.features.has_gyro
    motion = [motion; {'GyroX', 'gyroscope', 'deg/s', fs(3); 'GyroY', 'gyroscope', 'deg/s', fs(3); ...
                       'GyroZ', 'gyroscope', 'deg/s', fs(3)}];
  end
  motion = [motion; {'Counter', 'counter', '', NaN}];
  extra = size(motion, 1);
  count = numel(e);
  map = struct('labels', {[reshape({e.label}, 1, []), motion(:, 1)']}, ...
               'kinds', {[repmat({'EEG'}, 1, count), motion(:, 2)']}, ...
               'units', {[repmat({'uV'}, 1, count), motion(:, 3)']}, ...
               'electrodes', [reshape([e.number], 1, []), NaN(1, extra)], ...
               'sites', {[reshape({e.site}, 1, []), repmat({''}, 1, extra)]}, ...
               'gains', [reshape([e.gain], 1, []), ones(1, extra)], ...
               'full_scale', [repmat(fs(1), 1, count), [motion{:, 4}]]);
end

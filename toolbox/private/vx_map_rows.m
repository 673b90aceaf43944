function map = vx_map_rows(s)
% VX_MAP_ROWS  The channel map of the stream the record S describes.
%   MAP = VX_MAP_ROWS(S) returns a struct whose fields each hold one entry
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
  e = s.electrodes([s.electrodes.enabled]);
  motion = cell(0, 3);
  if s.features.has_accel
    motion = [motion; {'AccX', 'accelerometer', 'g'; 'AccY', 'accelerometer', 'g'; 'AccZ', 'accelerometer', 'g'}];
  end
  if s.features.has_gyro
    motion = [motion; {'GyroX', 'gyroscope', 'deg/s'; 'GyroY', 'gyroscope', 'deg/s'; 'GyroZ', 'gyroscope', 'deg/s'}];
  end
  motion = [motion; {'Counter', 'counter', ''}];
  extra = size(motion, 1);
  count = numel(e);
  map = struct('labels', {[reshape({e.label}, 1, []), motion(:, 1)']}, ...
               'kinds', {[repmat({'EEG'}, 1, count), motion(:, 2)']}, ...
               'units', {[repmat({'uV'}, 1, count), motion(:, 3)']}, ...
               'electrodes', [reshape([e.number], 1, []), NaN(1, extra)], ...
               'sites', {[reshape({e.site}, 1, []), repmat({''}, 1, extra)]}, ...
               'gains', [reshape([e.gain], 1, []), ones(1, extra)]);
end

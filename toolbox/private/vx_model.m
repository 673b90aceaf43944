function model = vx_model(code, electrode_count)
% VX_MODEL  What the toolbox knows of a headset model.
%   MODEL = VX_MODEL(CODE, ELECTRODE_COUNT) returns a struct with the model's
%   NAME, its electrode SITES (a 1-by-ELECTRODE_COUNT cell of 10-20 labels, in
%   the device's electrode order), RATES_HZ, the sample rates the model
%   streams at (ascending), and FULL_SCALE, the symmetric full-scale range
%   of each channel kind as the stream delivers it, [eeg_uV accel_g
%   gyro_dps]: EEG is the ADC's full scale, the same at every gain (the
%   electrode's input range is FULL_SCALE(1) / gain). CODE is the
%   device_model value of the device information. A model the table does
%   not know gets the sites E1, E2, ..., every rate of the rate table, as
%   the gateway allows it, and the full scale [187500 16 2000]; so does a
%   kind a known model lacks (NaN in its row) when a device streams it.
  all_rates = [250 500 1000 2000 4000 8000 16000];
  unknown_full_scale = [187500 16 2000];
  % code, name, highest rate, full scale [EEG uV, accel g, gyro deg/s] (NaN: no such sensor),
  % sites in electrode order
  table = {
    0, 'TERN',  500,   [400000  8  NaN], {'AF7', 'AF8', 'TP9', 'TP10'}
    1, 'KITE',  250,   [400000 NaN NaN], {'Fp1', 'Fp2'}
    2, 'ROOK',  250,   [187500  8  NaN], {'Fp1', 'Fp2', 'C3', 'C4', 'P3', 'P4', 'O1', 'O2'}
    3, 'LYX',   16000, [187500 16 2000], {'Fp1', 'Fp2', 'AF3', 'AF4', 'F7', 'F3', 'Fz', 'F4', 'F8', 'FC5', ...
                                          'FC1', 'FC2', 'FC6', 'T7', 'C3', 'Cz', 'C4', 'T8', 'CP5', 'CP1', ...
                                          'CP2', 'CP6', 'P7', 'P3', 'Pz', 'P4', 'P8', 'PO3', 'PO4', 'O1', ...
                                          'Oz', 'O2'}
    4, 'WREN1', 500,   [375000  8  NaN], {'Fp1', 'Fp2', 'C3', 'C4', 'O1', 'O2'}
    5, 'WREN',  500,   [375000 16 2000], {'Fp1', 'Fp2', 'F3', 'F4', 'C3', 'C4', 'O1', 'O2'}
  };
  row = find([table{:, 1}] == code, 1);
  if isempty(row)
    name = 'UNKNOWN';
    highest = all_rates(end);
    full_scale = unknown_full_scale;
    known = {};
  else
    name = table{row, 2};
    highest = table{row, 3};
    full_scale = table{row, 4};
    known = table{row, 5};
  end
  full_scale(isnan(full_scale)) = unknown_full_scale(isnan(full_scale));
  sites = cell(1, electrode_count);
  for k = 1:electrode_count
    if k <= numel(known)
      sites{k} = known{k};
    else
      sites{k} = sprintf('E%d', k);
    end
  end
  model = struct('name', name, 'sites', {sites}, 'rates_hz', all_rates(all_rates <= highest), ...
                 'full_scale', full_scale);
end

function model = vx_model(code, electrode_count)
% VX_MODEL  What the toolbox knows of a headset model.
%   MODEL = VX_MODEL(CODE, ELECTRODE_COUNT) returns a struct with the model's
%   NAME, its electrode SITES (a 1-by-ELECTRODE_COUNT cell of 10-20 labels, in
%   the device's electrode order) and RATES_HZ, the sample rates the model
%   streams at (ascending). CODE is the device_model value of the device
%   information. A model the table does not know gets the sites E1, E2, ...
%   and every rate of the rate table, as the gateway allows it.
  all_rates = [250 500 1000 2000 4000 8000 16000];
  % code, name, highest rate, sites in electrode order
  table = {
    0, 'TERN',  500,   {'AF7', 'AF8', 'TP9', 'TP10'}
    1, 'KITE',  250,   {'Fp1', 'Fp2'}
    2, 'ROOK',  250,   {'Fp1', 'Fp2', 'C3', 'C4', 'P3', 'P4', 'O1', 'O2'}
    3, 'LYX',   16000, {'Fp1', 'Fp2', 'AF3', 'AF4', 'F7', 'F3', 'Fz', 'F4', 'F8', 'FC5', 'FC1', 'FC2', ...
                        'FC6', 'T7', 'C3', 'Cz', 'C4', 'T8', 'CP5', 'CP1', 'CP2', 'CP6', 'P7', 'P3', ...
                        'Pz', 'P4', 'P8', 'PO3', 'PO4', 'O1', 'Oz', 'O2'}
    4, 'WREN1', 500,   {'Fp1', 'Fp2', 'C3', 'C4', 'O1', 'O2'}
    5, 'WREN',  500,   {'Fp1', 'Fp2', 'F3', 'F4', 'C3', 'C4', 'O1', 'O2'}
  };
  row = find([table{:, 1}] == code, 1);
  if isempty(row)
    name = 'UNKNOWN';
    highest = all_rates(end);
    known = {};
  else
    name = table{row, 2};
    highest = table{row, 3};
    known = table{row, 4};
  end
  sites = cell(1, electrode_count);
  for k = 1:electrode_count
    if k <= numel(known)
      sites{k} = known{k};
    else
      sites{k} = sprintf('E%d', k);
    end
  end
  model = struct('name', name, 'sites', {sites}, 'rates_hz', all_rates(all_rates <= highest));
end

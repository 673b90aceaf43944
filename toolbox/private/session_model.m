function model = session_model(code, electrode_count)
% SESSION_MODEL  What the toolbox knows of a headset model: the gateway's table.
%   MODEL = SESSION_MODEL(CODE, ELECTRODE_COUNT) returns a struct with the model's
%   NAME, its electrode SITES (a 1-by-ELECTRODE_COUNT cell of 10-20 labels, in
%   the device's electrode order), RATES_HZ, the sample rates the model
%   streams at (ascending), and FULL_SCALE, the symmetric full-scale range
%   of each channel kind as the stream delivers it, [eeg_uV accel_g
%   gyro_dps]: EEG is the ADC's full scale, the same at every gain (the
%   electrode's input range is FULL_SCALE(1) / gain). CODE is the
%   device_model value of the device information. The rows come from the
%   gateway's command device_models, whose last row answers every code
%   beyond the known models (sites E1, E2, ..., every rate); a site the row
%   does not name is E<n>, and a kind the model lacks (NaN) takes the last
%   row's full scale when a device streams it.
  table = gateway_call('device_models');
  row = table(min(code + 1, numel(table)));
  fallback = table(end).full_scale;
  full_scale = row.full_scale;
  full_scale(isnan(full_scale)) = fallback(isnan(full_scale));
  sites = cell(1, electrode_count);
  for k = 1:electrode_count
    if k <= numel(row.sites)
      sites{k} = row.sites{k};
    else
      sites{k} = sprintf('E%d', k);
    end
  end
  model = struct('name', row.name, 'sites', {sites}, 'rates_hz', row.rates_hz, 'full_scale', full_scale);
end

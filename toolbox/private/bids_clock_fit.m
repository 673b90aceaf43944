function fit = bids_clock_fit(recording)
% BIDS_CLOCK_FIT  The fitted clock's state for *_eeg.json's "ClockFit" key, or [] without one.
%   FIT = BIDS_CLOCK_FIT(RECORDING) copies the fields of RECORDING.clock_fit
%   (drift_ppm, residual_s, packets_used, ... as the clock fit names them)
%   that JSON can hold: numbers, logicals and texts, in their order. BIDS
%   has no key for it; a key of our own is allowed in a sidecar.
  fit = [];
  if ~isfield(recording, 'clock_fit') || ~isstruct(recording.clock_fit) || ~isscalar(recording.clock_fit)
    return;
  end
  fit = struct();
  names = fieldnames(recording.clock_fit);
  for k = 1:numel(names)
    v = recording.clock_fit.(names{k});
    if (isnumeric(v) || islogical(v)) && numel(v) <= 16 || (ischar(v) && (isempty(v) || isrow(v)))
      fit.(names{k}) = v;
    end
  end
end

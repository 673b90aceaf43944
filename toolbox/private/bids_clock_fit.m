function fit = bids_clock_fit(recording)
% BIDS_CLOCK_FIT  The fitted clock's state for the "ClockFit" key of *_events.json, or [] without one.
%   FIT = BIDS_CLOCK_FIT(RECORDING) copies the fields of RECORDING.clock_fit
%   (drift_ppm, residual_s, packets_used, ... as the clock fit names them)
%   that JSON can hold: numbers, logicals and texts, in their order. A
%   recording of several streams (a link restored) has a fit for each:
%   FIT is then a cell of them, written as a JSON array. BIDS has no key
%   for it, and the validator refuses keys of our own in *_eeg.json; the
%   events' sidecar takes it, beside the events whose onsets it placed.
  fit = [];
  if ~isfield(recording, 'clock_fit') || ~isstruct(recording.clock_fit) || isempty(recording.clock_fit)
    return;
  end
  fits = cell(1, numel(recording.clock_fit));
  names = fieldnames(recording.clock_fit);
  for n = 1:numel(fits)
    one = struct();
    for k = 1:numel(names)
      v = recording.clock_fit(n).(names{k});
      if (isnumeric(v) || islogical(v)) && numel(v) <= 16 || (ischar(v) && (isempty(v) || isrow(v)))
        one.(names{k}) = v;
      end
    end
    fits{n} = one;
  end
  fit = fits{1};
  if numel(fits) > 1
    fit = fits;
  end
end

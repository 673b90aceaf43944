function fit = bids_clock_fit(recording)
% BIDS_CLOCK_FIT  The fitted clock's state for the "ClockFit" key of *_events.json, or [] without one.
%   FIT = BIDS_CLOCK_FIT(RECORDING) copies the fields of RECORDING.clock_fit
%   (drift_ppm, residual_s, packets_used, ... as the clock fit names them)
%   that JSON can hold: numbers, logicals and texts, in their order, as
%   FIT.Streams, one per stream (a recording whose link was restored has
%   several), beside FIT.Description. An object, since the validator
%   refuses other values for a key of *_events.json. BIDS has no key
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
  fit = struct('Description', ['How the events'' onsets were placed: each stream''s sample counter ' ...
                               'fitted to the host''s clock (offset_s + sample * seconds_per_sample), ' ...
                               'with its drift, residual and the link latency assumed'], ...
               'Streams', {fits});
end

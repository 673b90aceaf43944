function [header, rows] = bids_events(recording, padding)
% BIDS_EVENTS  The rows of *_events.tsv: annotations, and the positions that hold no sample.
%   [HEADER, ROWS] = BIDS_EVENTS(RECORDING, PADDING) lists, by onset:
%     - each annotation on its sample (round(onset * rate), the position
%       the data file places it at): onset that sample / rate, duration
%       0, trial_type the annotation's text
%     - each run of lost samples and each reconnect gap (RECORDING_FILLS):
%       onset and sample its first position, duration its length,
%       trial_type the mark's text ("BAD lost samples: K (T ms)", "BAD
%       reconnect gap: T s"), as the data file marks it
%     - PADDING positions after the last sample (the filling of an EDF+
%       file's last data record), when PADDING > 0: "BAD end padding"
%   Columns: onset (s), duration (s), sample (the position, from 0 at the
%   data file's first sample), trial_type.
  header = {'onset', 'duration', 'sample', 'trial_type'};
  rate = recording.rate;
  notes = recording.annotations;
  fills = recording_fills(recording);
  at = max(0, round(double(notes.onset(:)') * rate));
  position = [at, fills.first];
  count = [zeros(1, numel(at)), fills.count];
  text = [reshape(notes.text, 1, []), fills.text];
  if padding > 0
    sample = double(recording.sample);
    position(end + 1) = sample(end) + 1;
    count(end + 1) = padding;
    text{end + 1} = recording_marks('padding');
  end
  [position, order] = sort(position);
  rows = cell(numel(position), 4);
  for n = 1:numel(position)
    k = order(n);
    rows(n, :) = {position(n) / rate, count(k) / rate, position(n), text{k}};
  end
end

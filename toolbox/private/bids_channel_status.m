function [status, reason] = bids_channel_status(recording)
% BIDS_CHANNEL_STATUS  The status and status_description of each channel for channels.tsv.
%   [STATUS, REASON] = BIDS_CHANNEL_STATUS(RECORDING) gives one text per
%   row of the channel map: "good"; "bad" where the signal check finds the
%   channel poor or bad, or "n/a" where it could not judge it (too little
%   data), each with REASON the check's own words. The verdicts are those
%   of RECORDING.quality when the recording carries the signal check's: a
%   struct with labels (the checked rows' labels), verdicts ('good',
%   'poor', 'bad' or 'unknown' for each) and, optionally, reasons (a text
%   for each); without it, those of VX_SIGNAL_QUALITY of the recording's
%   samples, which calls a channel of under a second of samples unknown. A
%   row without a verdict (not EEG, or data the check refuses) is "good"
%   and has no reason ('').
  labels = recording.channels.labels;
  status = repmat({'good'}, 1, numel(labels));
  reason = repmat({''}, 1, numel(labels));
  if ~isfield(recording, 'quality') && isfield(recording, 'data')
    try
      recording.quality = vx_signal_quality(recording);
    catch
      return;   % data the check refuses (no EEG rows): every row good, as without one
    end
  end
  if ~isfield(recording, 'quality') || ~isstruct(recording.quality) || ~isscalar(recording.quality) || ...
     ~all(isfield(recording.quality, {'labels', 'verdicts'}))
    return;
  end
  % the check's verdict, the status BIDS gives it
  statuses = {
    'poor',    'bad'
    'bad',     'bad'
    'unknown', 'n/a'
  };
  q = recording.quality;
  for k = 1:min(numel(q.labels), numel(q.verdicts))
    row = find(strcmp(q.labels{k}, labels), 1);
    given = find(strcmpi(q.verdicts{k}, statuses(:, 1)), 1);
    if isempty(row) || isempty(given)
      continue;
    end
    status{row} = statuses{given, 2};
    reason{row} = q.verdicts{k};
    if isfield(q, 'reasons') && numel(q.reasons) >= k && ~isempty(q.reasons{k})
      reason{row} = q.reasons{k};
    end
  end
end

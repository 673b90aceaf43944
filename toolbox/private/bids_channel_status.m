function [status, reason] = bids_channel_status(recording)
% BIDS_CHANNEL_STATUS  The status and status_description of each channel for channels.tsv.
%   [STATUS, REASON] = BIDS_CHANNEL_STATUS(RECORDING) gives one text per
%   row of the channel map: "good", or "bad" with REASON the signal
%   check's own words, from RECORDING.quality when the recording carries
%   the signal check's verdicts: a struct with labels (the checked rows'
%   labels), verdicts ('good', 'poor' or 'bad' for each) and, optionally,
%   reasons (a text for each); without it, from VX_SIGNAL_QUALITY of the
%   recording's samples (two seconds at least). 'poor' and 'bad' are BIDS's
%   "bad"; a row without a verdict is "good" and has no reason ('').
  labels = recording.channels.labels;
  status = repmat({'good'}, 1, numel(labels));
  reason = repmat({''}, 1, numel(labels));
  if ~isfield(recording, 'quality') && isfield(recording, 'data') && size(recording.data, 2) >= 2 * recording.rate
    try
      recording.quality = vx_signal_quality(recording);
    catch
      return;   % a recording the check cannot judge: every row good, as without one
    end
  end
  if ~isfield(recording, 'quality') || ~isstruct(recording.quality) || ~isscalar(recording.quality) || ...
     ~all(isfield(recording.quality, {'labels', 'verdicts'}))
    return;
  end
  q = recording.quality;
  for k = 1:min(numel(q.labels), numel(q.verdicts))
    row = find(strcmp(q.labels{k}, labels), 1);
    if isempty(row) || ~any(strcmpi(q.verdicts{k}, {'poor', 'bad'}))
      continue;
    end
    status{row} = 'bad';
    reason{row} = q.verdicts{k};
    if isfield(q, 'reasons') && numel(q.reasons) >= k && ~isempty(q.reasons{k})
      reason{row} = q.reasons{k};
    end
  end
end

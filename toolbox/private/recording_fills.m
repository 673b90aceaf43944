function fills = recording_fills(recording)
% RECORDING_FILLS  The spans of positions a recording holds no sample at, and why.
%   FILLS = RECORDING_FILLS(RECORDING) lists every run of positions between
%   the recording's samples (from position 0) where the stream lost
%   samples or the link was down, as a struct of 1-by-F rows:
%     first  the first position without a sample (0-based)
%     count  how many positions follow without one
%     kind   'gap' where the run starts at one of RECORDING.gaps (within
%            half a sample), else 'lost'
%     text   the mark the files write over it (RECORDING_MARKS): "BAD lost
%            samples: K (T ms)", or the gap's own text ("BAD reconnect
%            gap: T s")
%   A recording without samples has no fills. These are the positions the
%   writers fill with 0 and mark, and BIDS lists as events.
  sample = double(recording.sample);
  rate = recording.rate;
  fills = struct('first', zeros(1, 0), 'count', zeros(1, 0), 'kind', {cell(1, 0)}, 'text', {cell(1, 0)});
  if isempty(sample)
    return;
  end
  previous = [-1, sample(1:end - 1)];
  at = find(sample - previous > 1);
  gap_onsets = [];
  gap_texts = {};
  if isfield(recording, 'gaps') && isstruct(recording.gaps) && isfield(recording.gaps, 'onset')
    gap_onsets = double(recording.gaps.onset(:)');
    if isfield(recording.gaps, 'text')
      gap_texts = recording.gaps.text;
    end
  end
  for k = 1:numel(at)
    first = previous(at(k)) + 1;
    count = sample(at(k)) - first;
    hit = find(abs(gap_onsets * rate - first) <= 0.5, 1);
    if isempty(hit)
      kind = 'lost';
      text = recording_marks('lost', count, rate);
    else
      kind = 'gap';
      if numel(gap_texts) >= hit && ~isempty(gap_texts{hit})
        text = recording_marks('gap', gap_texts{hit});
      else
        text = sprintf('BAD reconnect gap: %.3f s', count / rate);
      end
    end
    fills.first(end + 1) = first;
    fills.count(end + 1) = count;
    fills.kind{end + 1} = kind;
    fills.text{end + 1} = text;
  end
end

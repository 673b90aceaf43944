function s = edf_stream_spans(s, kind, mask)
% EDF_STREAM_SPANS  Mark the spans of changed samples (KIND 'clipped' or 'nan').
%   S = EDF_STREAM_SPANS(S, KIND, MASK) takes MASK (C-by-m, true where a
%   sample at positions S.next onwards was changed) and extends the open
%   span of KIND or queues its mark (RECORDING_MARKS) once a second passes without
%   one: spans closer than a second are joined, so marks stay few. An empty
%   MASK (C-by-0) closes the open span.
  open = s.open_spans.(kind);
  gap = max(1, round(s.rate));
  columns = find(any(mask, 1));
  if isempty(columns)
    if ~isempty(open) && (isempty(mask) || s.next + size(mask, 2) - open.last > gap)
      s = emit(s, kind, open);
      open = [];
    end
    s.open_spans.(kind) = open;
    return;
  end
  positions = s.next + columns - 1;
  starts = [1, find(diff(positions) > gap) + 1];
  ends = [starts(2:end) - 1, numel(positions)];
  for k = 1:numel(starts)
    span = struct('first', positions(starts(k)), 'last', positions(ends(k)), ...
                  'rows', any(mask(:, columns(starts(k)):columns(ends(k))), 2)');
    if ~isempty(open) && span.first - open.last <= gap
      open.last = span.last;
      open.rows = open.rows | span.rows;
    else
      if ~isempty(open)
        s = emit(s, kind, open);
      end
      open = span;
    end
  end
  s.open_spans.(kind) = open;
end

function s = emit(s, kind, span)
  s = edf_stream_note(s, span.first / s.rate, (span.last - span.first + 1) / s.rate, ...
                      recording_marks(kind, s.labels(span.rows)));
end

function edf_stream_append(w, data, sample)
% EDF_STREAM_APPEND  Add samples to a file that EDF_STREAM_OPEN opened.
%   EDF_STREAM_APPEND(W, DATA, SAMPLE) adds DATA (C-by-n double in the rows'
%   units) at the 0-based, increasing positions SAMPLE (1-by-n) of the
%   file's timeline, after every position written so far. Positions skipped
%   are filled (physical 0; the counter its lowest value) and marked "BAD
%   lost samples: K (T ms)". Values beyond a row's range are clipped to it
%   (+-Inf too), NaN is stored as 0; both are counted per row and marked
%   (see RECORDING_MARKS). Whole data records are written as they fill, and at
%   least once a second the file is flushed and its header's record count
%   brought up to date. The cost is proportional to the data given.
%
%   Errors: 'vexora:file:writeFailed', 'vexora:mex:invalidArgument' (a
%   closed writer, DATA or SAMPLE of the wrong shape or order).
%
%   See also EDF_STREAM_OPEN, EDF_STREAM_GAP, EDF_STREAM_CLOSE.
  s = edf_stream_usable(w);
  [rows, n] = size(data);
  sample = double(sample(:)');
  if rows ~= s.count || numel(sample) ~= n || ~isnumeric(data) || ~isreal(data)
    check_misuse('', 'DATA must be %d-by-N real numbers and SAMPLE 1-by-N.', s.count);
  end
  if n == 0
    return;
  end
  if sample(1) < s.next || any(diff(sample) <= 0) || any(sample ~= round(sample))
    check_misuse('', 'SAMPLE must hold increasing whole positions from %d on.', s.next);
  end
  data = double(data);
  breaks = [0, find(diff(sample) > 1), n];
  for k = 1:numel(breaks) - 1
    if sample(breaks(k) + 1) > s.next
      missing = sample(breaks(k) + 1) - s.next;
      s = edf_stream_note(s, s.next / s.rate, missing / s.rate, recording_marks('lost', missing, s.rate));
      s.lost = s.lost + missing;
      s = edf_stream_fill(w, s, missing);
    end
    for a = breaks(k) + 1:s.window:breaks(k + 1)
      b = min(a + s.window - 1, breaks(k + 1));
      [digital, s] = edf_stream_digital(s, data(:, a:b));
      s = edf_stream_push(w, s, digital);
    end
  end
  s = edf_stream_tick(w, s);
  w('state') = s;
end

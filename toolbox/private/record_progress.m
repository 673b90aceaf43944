function shown = record_progress(shown, elapsed, st, battery)
% RECORD_PROGRESS  The recording's progress on one line, rewritten in place:
%   elapsed and remaining time, samples, chunks, drops, battery (BATTERY a
%   percentage, NaN when unknown) and reconnects. SHOWN is the length shown
%   before (0 for none); returns the length shown now. Backspaces over the
%   previous text work in a terminal and in MATLAB's command window alike.
  if ~st.options.progress
    return;
  end
  text = progress_text(elapsed, st.duration, st, battery);
  fprintf('%s%s', repmat(sprintf('\b'), 1, shown), text);
  if numel(text) < shown  % blank out what the longer text left behind
    fprintf('%s%s', repmat(' ', 1, shown - numel(text)), repmat(sprintf('\b'), 1, shown - numel(text)));
  end
  shown = numel(text);
end

function text = progress_text(elapsed, duration, st, battery)
  if isinf(duration)
    remaining = '--';
  else
    remaining = sprintf('%.1f s', max(0, duration - elapsed));
  end
  text = sprintf('recording %6.1f s, %s left | %d samples, %d chunks | dropped %d | battery %s', ...
                 elapsed, remaining, st.samples, st.chunks, st.dropped_chunks, battery_text(battery));
  if st.reconnects > 0
    text = sprintf('%s | reconnected %d', text, st.reconnects);
  end
end

function text = battery_text(level)
  if isnan(level)
    text = '?';
  else
    text = sprintf('%d%%', round(level));
  end
end

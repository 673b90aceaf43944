function st = record_events(st, writer, elapsed)
% RECORD_EVENTS  The recording's events: made, taken, placed and written.
%   ST = RECORD_EVENTS(ST, WRITER, ELAPSED) makes the scheduled rows that
%   are due (on exactly their sample), takes every event the store
%   (EVENTS_STORE) gained since the last call, whoever made it (the rows,
%   the 'OnBlock' function, VX_ANNOTATE called from it, markers from
%   another program), places them on the recording's positions and writes
%   them into the file of WRITER ([] for none). An event placed by its time
%   waits until the clock fit places it within 1 ms, or the fit has seen
%   10 s of packets, or the stream ends (ELAPSED Inf). The recording keeps
%   the identity of the last event it took, never a position in a list, so
%   a clear of the list (VX_CLEAR_ANNOTATIONS) takes nothing from it.
%
%   Its work is linear in the events it takes and places: each is placed
%   and written once, the file's writer queues what its records cannot
%   hold yet (EDF_STREAM_ANNOTATE).
  st = make_due_rows(st, elapsed);
  taken = events_store('since', st.cursor);
  if ~isempty(taken.id)
    st.cursor = taken.id(end);
    events_store('hold', st.cursor);
    st.waiting = record_waiting(st.waiting, taken);
  end
  if ~isempty(st.waiting.id) && isfinite(st.origin)
    st = place_waiting(st, writer, ~isfinite(elapsed));
  end
  if ~isfinite(elapsed)
    events_publish(true);   % while it runs, events_make and each read send them
  end
end

function st = make_due_rows(st, elapsed)
  % Scheduled rows whose time the stream has passed, or the host's clock by
  % a second (a stalled link), made as events on the stream's sample.
  rows = st.schedule;
  if st.last_position < 0 || rows.next > numel(rows.time)
    return;
  end
  span = (st.last_position + 1) / st.rate;
  due = rows.next:numel(rows.time);
  due = due(span > rows.time(due) | (isfinite(elapsed) & elapsed >= rows.time(due) + 1));
  if isempty(due)
    return;
  end
  sample = round(rows.time(due) * st.rate) - st.offset;
  [~, refused] = events_make(rows.text(due), NaN(1, numel(due)), sample);
  st.refused = st.refused + refused;
  rows.next = due(end) + 1;
  st.schedule = rows;
end

function st = place_waiting(st, writer, final)
  % The waiting events by the stream's clock fit (EVENTS_PLACE), on the
  % recording's positions: the stream's sample 0 is at the position offset.
  s = session_record();
  fit = gateway_call('clock_fit');   % read when events are placed, not on every read
  final = final || (fit.valid && fit.span_s >= 10);
  [notes, order] = events_place(st.waiting, s.stream, fit);
  placed = final | notes.uncertainty_s <= 1e-3;
  if ~any(placed)
    return;
  end
  position = st.offset + notes.onset(placed) * st.rate;
  uncertainty = notes.uncertainty_s(placed);
  onset = max(0, position / st.rate);
  early = position < 0;   % before the recording began: at its start, and off by that much
  uncertainty(early) = max(uncertainty(early), -position(early) / st.rate);
  texts = notes.text(placed);
  st.note_chunks{end + 1} = struct('onset', onset, 'text', {texts}, 'uncertainty', uncertainty);
  kept = true(1, numel(order));
  kept(order(placed)) = false;
  st.waiting = record_waiting(st.waiting, kept);
  if ~isempty(writer) && st.file_ok
    try
      edf_stream_annotate(writer, onset, NaN, texts);
    catch err
      st = record_end(st, 'file error', err);
    end
  end
end

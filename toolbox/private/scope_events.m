function out = scope_events(view, block)
% SCOPE_EVENTS  The live view's events, on the clock of the samples it shows.
%   EVENTS = SCOPE_EVENTS(STATE) starts the events of a view of the buffer
%   STATE (SCOPE_STATE): those the store (EVENTS_STORE) gains from now on.
%
%   VIEW = SCOPE_EVENTS(VIEW, BLOCK), after BLOCK went into VIEW's buffer,
%   takes the events made since and places each on the clock of the
%   buffer's positions. VX_RECORD hands its 'OnBlock' function blocks on
%   the recording's clock: the current stream's sample k is the
%   recording's position OFFSET + k, and after a lost link a new stream
%   starts with a larger offset. The clock fit and the events' samples
%   belong to the current stream, so an event is placed while its stream
%   runs (again as the fit improves, until it is placed within 1 ms) and
%   keeps that place when the next stream begins. Fields of EVENTS: id,
%   text, onset (s on the buffer's clock), final; cursor (the newest id
%   taken), offset (the current stream's, samples), generation (the
%   buffer's, see SCOPE_PUSH), pending (events taken and not yet placed,
%   as EVENTS_STORE gives them).
  if nargin == 1
    out = fresh(view, events_store('last'));
    return;
  end
  out = view;
  events = view.events;
  state = view.state;
  if events.generation ~= state.generation   % the positions started over: a new recording
    events = fresh(state, events.cursor);
  end
  s = session_record();
  if isempty(s) || isempty(block.sample)
    return;
  end
  offset = double(block.sample(end)) - s.stream.last_index;
  % The recording's last block may be cut at its end, giving a smaller
  % offset: only a larger one is a new stream.
  if ~(offset <= events.offset)
    if ~isnan(events.offset)
      events.final(:) = true;
      events.pending = take(events.pending, []);   % what no fit placed stays unplaced
    end
    events.offset = offset;
  end
  try
    events_store('merge', vx_core_mex('get_annotations'));   % those placed with the gateway directly
  catch
  end
  taken = events_store('since', events.cursor);
  if ~isempty(taken.id)
    events.cursor = taken.id(end);
    events.pending = join(events.pending, taken);
  end
  if ~isempty(events.pending.id)
    events = place(events, s.stream, state.rate);
  end
  % Events before the window's start by more than its span can never show.
  gone = events.final & events.onset < state.last / state.rate - 2 * state.size / state.rate;
  if any(gone)
    events = keep_placed(events, ~gone);
  end
  out.events = events;
end

function events = fresh(state, cursor)
  none = zeros(1, 0);
  pending = struct('id', none, 'text', {cell(1, 0)}, 'clock_time', none, 'unix_time', none, 'sample', none, ...
                   'sdk_timestamp_us', none, 'to_publish', false(1, 0));
  events = struct('cursor', cursor, 'offset', NaN, 'generation', state.generation, 'id', none, ...
                  'text', {cell(1, 0)}, 'onset', none, 'final', false(1, 0), 'pending', pending);
end

function events = place(events, stream, rate)
  % The pending events by the current stream's fit, shifted by its offset.
  [notes, order] = events_place(events.pending, stream, gateway_call('clock_fit'));
  n = numel(events.pending.id);
  onset = NaN(1, n);
  settled = false(1, n);
  onset(order) = notes.onset + events.offset / rate;
  settled(order) = isfinite(notes.onset) & notes.uncertainty_s <= 1e-3;
  placed = find(isfinite(onset));
  [known, at] = ismember(events.pending.id(placed), events.id);
  events.onset(at(known)) = onset(placed(known));
  events.final(at(known)) = settled(placed(known));
  new = placed(~known);
  events.id = [events.id, events.pending.id(new)];
  events.text = [events.text, events.pending.text(new)];
  events.onset = [events.onset, onset(new)];
  events.final = [events.final, settled(new)];
  events.pending = take(events.pending, find(~settled));
end

function taken = take(events, index)
  % The events at INDEX of a struct of rows as EVENTS_STORE gives them.
  names = fieldnames(events);
  taken = events;
  for k = 1:numel(names)
    v = events.(names{k});
    taken.(names{k}) = v(index);
  end
end

function both = join(first, second)
  names = fieldnames(first);
  both = first;
  for k = 1:numel(names)
    both.(names{k}) = [first.(names{k}), second.(names{k})];
  end
end

function events = keep_placed(events, keep)
  events.id = events.id(keep);
  events.text = events.text(keep);
  events.onset = events.onset(keep);
  events.final = events.final(keep);
end

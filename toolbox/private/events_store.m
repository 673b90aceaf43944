function out = events_store(action, varargin)
% EVENTS_STORE  The one record of a connection's events.
%   Every event the toolbox makes or takes (VX_ANNOTATE, the recorder's
%   scheduled rows and the texts of its 'OnBlock' function, markers from
%   another program, annotations placed with the gateway directly) lives
%   here, each with an identity and its own time, never as a position in a
%   list: a consumer keeps the identity of the last event it took.
%
%   IDS = EVENTS_STORE('add', TEXTS, CLOCK_TIME, SAMPLE, STAMP, TO_PUBLISH)
%   adds N events: TEXTS a 1-by-N cell; CLOCK_TIME their moments on the
%   host's clock (VX_CLOCK's s; NaN for one placed on a sample); SAMPLE
%   the current stream's positions they were placed on (NaN when placed by
%   time); STAMP the SDK's stamps (us, NaN when it took none); TO_PUBLISH
%   true where the event goes out on the marker outlet. Returns their ids.
%   EVENTS = EVENTS_STORE('list') the events as the user sees them (since
%   the last clear), oldest first; EVENTS = EVENTS_STORE('since', ID) every
%   event after ID, cleared or not, for a recorder that holds ID (see
%   'hold'); fields: id, text, clock_time, unix_time, sample,
%   sdk_timestamp_us, to_publish.
%   EVENTS_STORE('clear') hides every event from 'list'; what a recorder
%   holding an earlier id has not taken yet stays for it.
%   EVENTS_STORE('hold', ID) keeps every event after ID for the caller
%   until it holds a later one; EVENTS_STORE('hold', []) lets go.
%   EVENTS_STORE('published', IDS) marks events as gone out.
%   EVENTS = EVENTS_STORE('unpublished') those still to go out.
%   ID = EVENTS_STORE('last') the id of the newest event (0 for none).
%   EVENTS_STORE('merge', LISTED) adds the annotations of the gateway's
%   get_annotations answer that the store lacks, matched by the SDK's
%   stamp (annotations placed with the gateway directly).
%
%   The store belongs to the connection (SESSION_RECORD's token): a new
%   connection starts an empty one. Work is linear in the events added or
%   returned: its arrays grow by doubling and are changed in place.
  persistent st none
  if isempty(st)
    st = fresh([]);
    none = pick(st, []);
  end
  if st.to_go == 0 && strcmp(action, 'unpublished')
    out = none;   % what every read asks, and mostly none: whatever the connection, none is to go
    return;
  end
  s = session_record();
  token = [];
  if ~isempty(s) && isfield(s, 'events_token')
    token = s.events_token;
  end
  if isempty(token) || ~isequal(token, st.token)
    st = fresh(token);
    lock(false);
  end
  out = [];
  if isempty(token)
    if any(strcmp(action, {'list', 'since', 'unpublished'}))
      out = pick(st, []);
    elseif strcmp(action, 'last')
      out = 0;
    end
    return;
  end
  switch action
    case 'add'
      [st, out] = add(st, varargin{:});
      lock(true);
    case 'list'
      out = pick(st, after(st, st.cleared_through));
    case 'since'
      out = pick(st, after(st, varargin{1}));
    case 'last'
      out = st.next_id - 1;
    case 'hold'
      st.hold = varargin{1};
      st = compact(st);
    case 'clear'
      st.cleared_through = st.next_id - 1;
      st = compact(st);
    case 'published'
      index = varargin{1} - st.first_id + 1;
      index = index(index >= 1 & index <= st.n);
      st.to_go = st.to_go - sum(st.to_publish(index) & ~st.published(index));
      st.published(index) = true;
    case 'unpublished'
      index = [];
      if st.to_go > 0   % most calls find none, and cost nothing then
        index = find(st.to_publish(1:st.n) & ~st.published(1:st.n));
      end
      out = pick(st, index);
    case 'merge'
      listed = varargin{1};
      stamps = double(reshape(listed.timestamps, 1, []));
      texts = reshape(listed.annotations, 1, []);
      known = st.stamp(1:st.n);
      fresh_ones = find(~ismember(stamps, known(isfinite(known))));
      if ~isempty(fresh_ones)
        now = vx_core_mex('clock');
        count = numel(fresh_ones);
        % Known by the SDK's stamp only: on the host's clock by the system
        % clock's offset now.
        [st, out] = add(st, texts(fresh_ones), stamps(fresh_ones) / 1e6 - now.unix_s + now.clock_s, ...
                        NaN(1, count), stamps(fresh_ones), false(1, count));
        lock(true);
      end
    otherwise
      check_misuse('events_store', 'unknown action "%s".', action);
  end
end

function st = fresh(token)
  st = struct('token', token, 'n', 0, 'to_go', 0, 'first_id', 1, 'next_id', 1, 'cleared_through', 0, 'hold', [], ...
              'id', zeros(1, 0), 'text', {cell(1, 0)}, 'clock_time', zeros(1, 0), ...
              'unix_offset', zeros(1, 0), 'sample', zeros(1, 0), 'stamp', zeros(1, 0), ...
              'to_publish', false(1, 0), 'published', false(1, 0));
end

function [st, ids] = add(st, texts, clock_time, sample, stamp, to_publish)
  count = numel(texts);
  ids = st.next_id + (0:count - 1);
  if count == 0
    return;
  end
  now = vx_core_mex('clock');
  need = st.n + count;
  if need > numel(st.id)   % capacity doubles: adding stays linear
    grown = max(2 * numel(st.id), max(need, 64));
    st.id(grown) = 0;
    st.text{grown} = [];
    st.clock_time(grown) = 0;
    st.unix_offset(grown) = 0;
    st.sample(grown) = 0;
    st.stamp(grown) = 0;
    st.to_publish(grown) = false;
    st.published(grown) = false;
  end
  slots = st.n + 1:need;
  st.id(slots) = ids;
  st.text(slots) = reshape(texts, 1, []);
  st.clock_time(slots) = clock_time;
  st.unix_offset(slots) = now.unix_s - now.clock_s;
  st.sample(slots) = sample;
  st.stamp(slots) = stamp;
  st.to_publish(slots) = to_publish;
  st.published(slots) = false;
  st.to_go = st.to_go + sum(to_publish);
  st.n = need;
  st.next_id = ids(end) + 1;
  trace_note('event', texts, clock_time, sample);   % a rehearsal's trace (VX_REHEARSE)
end

function index = after(st, id)
  % Positions of the events after ID: ids are positions plus an offset.
  index = max(1, id - st.first_id + 2):st.n;
end

function events = pick(st, index)
  % The events at INDEX (positions in the arrays), as a struct of rows.
  index = reshape(index, 1, []);
  unix_time = st.clock_time(index) + st.unix_offset(index);
  events = struct('id', st.id(index), 'text', {st.text(index)}, 'clock_time', st.clock_time(index), ...
                  'unix_time', unix_time, 'sample', st.sample(index), ...
                  'sdk_timestamp_us', st.stamp(index), 'to_publish', st.to_publish(index));
end

function st = compact(st)
  % Drops the cleared events no recorder still has to take, and those no
  % one can ask for again, once they are out (or never go out).
  keep_after = st.cleared_through;
  if ~isempty(st.hold)
    keep_after = min(keep_after, st.hold);
  end
  drop = find(st.id(1:st.n) <= keep_after & (~st.to_publish(1:st.n) | st.published(1:st.n)), 1, 'last');
  if isempty(drop)
    return;
  end
  % Only a whole prefix goes, so that ids stay positions plus an offset.
  first_kept = find(st.id(1:st.n) > keep_after | (st.to_publish(1:st.n) & ~st.published(1:st.n)), 1);
  if isempty(first_kept)
    first_kept = st.n + 1;
  end
  gone = first_kept - 1;
  if gone <= 0
    return;
  end
  names = {'id', 'text', 'clock_time', 'unix_offset', 'sample', 'stamp', 'to_publish', 'published'};
  for k = 1:numel(names)
    v = st.(names{k});
    st.(names{k}) = v(gone + 1:end);
  end
  st.n = st.n - gone;
  st.first_id = st.first_id + gone;
end

function lock(holding)
  % Locked while it holds events, as SESSION_RECORD is, so that "clear all"
  % does not forget them.
  if holding && ~mislocked()
    mlock();
  elseif ~holding && mislocked()
    munlock();
  end
end

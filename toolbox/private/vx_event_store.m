function out = vx_event_store(action, varargin)
% VX_EVENT_STORE  The toolbox's own record of the events of a connection.
%   The SDK keeps annotations in its device manager, whose list is gone after
%   a reconnect; the toolbox keeps every event here, in the session record
%   (VX_SESSION), so that events from before a lost link, and events the
%   toolbox places itself, are never lost.
%
%   EVENTS = VX_EVENT_STORE('list') returns the store: a struct whose fields
%   hold one entry per event, oldest placed first:
%     text              the texts (1-by-N cell)
%     clock_time        when the event happened on the host's clock
%                       (VX_CLOCK's seconds); NaN for an event placed on a
%                       sample, or known only by the SDK's stamp
%     unix_time         the same in s since 1970-01-01 UTC (NaN for an
%                       event placed on a sample)
%     sample            the stream position it was placed on, NaN when it
%                       was placed by its time
%     sdk_timestamp_us  the SDK's own stamp of it (microseconds), NaN when
%                       the SDK did not take it
%   EVENTS = VX_EVENT_STORE('add', TEXT, CLOCK_TIME, UNIX_TIME, SAMPLE,
%   SDK_TIMESTAMP_US) adds one event and returns the store.
%   EVENTS = VX_EVENT_STORE('merge', LISTED) adds the annotations of the
%   gateway's get_annotations answer LISTED that the store lacks (placed
%   with the gateway directly), matched by the SDK's stamp; they are known
%   by that stamp only.
%   VX_EVENT_STORE('clear') empties it.
%   EVENTS = VX_EVENT_STORE('empty') is an empty store.
%   Without a session record, 'list' gives an empty store and the others
%   change nothing.
  if strcmp(action, 'empty')
    out = empty_store();
    return;
  end
  s = vx_session();
  if isempty(s)
    out = empty_store();
    return;
  end
  events = s.events;
  switch action
    case 'list'
      out = events;
      return;
    case 'add'
      events.text{end + 1} = varargin{1};
      events.clock_time(end + 1) = varargin{2};
      events.unix_time(end + 1) = varargin{3};
      events.sample(end + 1) = varargin{4};
      events.sdk_timestamp_us(end + 1) = varargin{5};
    case 'merge'
      listed = varargin{1};
      stamps = double(reshape(listed.timestamps, 1, []));
      texts = reshape(listed.annotations, 1, []);
      fresh = find(~ismember(stamps, events.sdk_timestamp_us));
      for k = fresh
        events.text{end + 1} = texts{k};
        events.clock_time(end + 1) = NaN;
        events.unix_time(end + 1) = stamps(k) / 1e6;
        events.sample(end + 1) = NaN;
        events.sdk_timestamp_us(end + 1) = stamps(k);
      end
      if isempty(fresh)
        out = events;
        return;
      end
    case 'clear'
      events = empty_store();
    otherwise
      vx_misuse('vx_event_store', 'unknown action "%s".', action);
  end
  s.events = events;
  vx_session(s);
  out = events;
end

function events = empty_store()
  none = zeros(1, 0);
  events = struct('text', {cell(1, 0)}, 'clock_time', none, 'unix_time', none, 'sample', none, ...
                  'sdk_timestamp_us', none);
end

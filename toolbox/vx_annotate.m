function note = vx_annotate(text)
% VX_ANNOTATE  Mark an event with a text.
%   VX_ANNOTATE(TEXT) places the annotation TEXT, for example 'eyes closed',
%   at the present moment. The SDK stamps it with its own clock; the toolbox
%   places it on the stream's clock (see VX_ANNOTATIONS).
%
%   NOTE = VX_ANNOTATE(TEXT) returns the annotation as VX_ANNOTATIONS lists
%   it, with one entry: text (a 1-by-1 cell), onset (s on the stream's
%   clock), sample (its position in the stream, from 0), unix_time (s) and
%   timestamp_us.
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:sdk:annotationUnavailableCalibrating' while the headset
%   calibrates; 'vexora:mex:invalidArgument' for an empty TEXT or one that
%   is not valid UTF-8.
%
%   The toolbox keeps every annotation in a store of its own as well as in
%   the headset's list, so a recording keeps the events placed before a
%   lost link was restored (see VX_ANNOTATIONS).
%
%   Example:
%     vx_annotate('eyes closed');
%
%   See also VX_ANNOTATIONS, VX_CLEAR_ANNOTATIONS, VX_READ.
  if nargin < 1
    text = '';
  end
  text = vx_check('vx_annotate', 'TEXT', text, 'text');
  vx_check_utf8('vx_annotate', 'TEXT', text);
  s = vx_require_session();
  vx_core_mex('annotate', struct('message', text));
  % The SDK's stamp of what it just took: the newest of its list. Without
  % a listing the host's clock stands in; the event is kept either way.
  unix_time = vx_unix_time();
  stamp = NaN;
  try
    listed = vx_core_mex('get_annotations');
    if ~isempty(listed.timestamps)
      stamp = double(listed.timestamps(end));
      unix_time = stamp / 1e6;
    end
  catch
  end
  events = vx_event_store('add', unix_time, text, stamp);
  if nargout > 0
    last = numel(events.text);
    one = struct('text', {events.text(last)}, 'unix_time', events.unix_time(last), ...
                 'sdk_timestamp_us', events.sdk_timestamp_us(last));
    note = vx_place_annotations(one, s.stream);
  end
end

function note = vx_annotate(text, varargin)
% VX_ANNOTATE  Mark an event with a text.
%   VX_ANNOTATE(TEXT) places the annotation TEXT, for example 'eyes closed',
%   at the moment of the call: the host's clock is read first thing, and
%   the gateway's clock fit puts that moment on the stream's samples (see
%   VX_ANNOTATIONS).
%   VX_ANNOTATE(TEXT, 'At', T) places it at host time T instead, a time
%   taken earlier with VX_CLOCK (the moment a stimulus program flipped the
%   screen, say); T may lie before the stream began or after its end.
%   VX_ANNOTATE(TEXT, 'Sample', K) places it on the stream's sample K (the
%   positions of VX_READ's sample, from 0), exactly.
%
%   NOTE = VX_ANNOTATE(...) returns the annotation as VX_ANNOTATIONS lists
%   it, with one entry: text (a 1-by-1 cell), onset (s on the stream's
%   clock), sample, clock_time, unix_time, timestamp_us, uncertainty_s and
%   well_placed. An event placed by its time before the fit has seen a
%   packet is placed once one arrives: VX_ANNOTATIONS always places by the
%   current fit.
%
%   The headset logs the text too (its own stamp, the SDK's clock, is kept
%   as timestamp_us); the toolbox keeps every annotation in a store of its
%   own as well, so a recording keeps the events placed before a lost link
%   was restored (see VX_ANNOTATIONS).
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:sdk:annotationUnavailableCalibrating' while the headset
%   calibrates; 'vexora:mex:invalidArgument' for an empty TEXT or one that
%   is not valid UTF-8, a time that is not a finite number, a negative or
%   fractional sample, or both 'At' and 'Sample'.
%
%   Example:
%     vx_annotate('eyes closed');
%     t = vx_clock();  % ... the stimulus ...
%     vx_annotate('stimulus', 'At', t);
%
%   See also VX_ANNOTATIONS, VX_CLOCK, VX_CLEAR_ANNOTATIONS, VX_READ.
  now = vx_core_mex('clock');   % the moment of the call, before anything else
  if nargin < 1
    text = '';
  end
  text = vx_check('vx_annotate', 'TEXT', text, 'text');
  vx_check_utf8('vx_annotate', 'TEXT', text);
  clock_time = now.clock_s;
  sample = NaN;
  if ~isempty(varargin)
    % name, default, check
    r = vx_options('vx_annotate', {
      'At',     [], {'number'}
      'Sample', [], {'count', 0, 2^53}
    }, varargin);
    if ~isempty(r.At) && ~isempty(r.Sample)
      vx_misuse('vx_annotate', 'give ''At'' or ''Sample'', not both.');
    end
    if ~isempty(r.At)
      clock_time = double(r.At);
    elseif ~isempty(r.Sample)
      sample = double(r.Sample);
      clock_time = NaN;
    end
  end
  s = vx_require_session();
  vx_core_mex('annotate', struct('message', text));
  stamp = NaN;
  try
    listed = vx_core_mex('get_annotations');
    if ~isempty(listed.timestamps)
      stamp = double(listed.timestamps(end));   % the SDK's stamp of what it just took
    end
  catch
    % The event is kept without the headset's stamp.
  end
  events = vx_event_store('add', text, clock_time, clock_time + now.unix_s - now.clock_s, sample, stamp);
  if nargout > 0
    last = numel(events.text);
    one = struct('text', {events.text(last)}, 'clock_time', events.clock_time(last), ...
                 'unix_time', events.unix_time(last), 'sample', events.sample(last), ...
                 'sdk_timestamp_us', events.sdk_timestamp_us(last));
    note = vx_place_annotations(one, s.stream, vx_clock_fit());
  end
end

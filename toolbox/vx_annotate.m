function note = vx_annotate(text, varargin)
% VX_ANNOTATE  Mark an event with a text.
%   VX_ANNOTATE(TEXT) places the annotation TEXT, for example 'eyes closed',
%   at the moment of the call: the host's clock is read first thing, and
%   the gateway's clock fit puts that moment on the stream's samples (see
%   VX_ANNOTATIONS).
%   VX_ANNOTATE(TEXT, 'At', T) places it at host time T instead, a time
%   taken earlier with VX_CLOCK (the moment a stimulus program flipped the
%   screen, say); T may lie before the stream began or after its end, and
%   anywhere in a recording, from 60 s before VX_CONNECT to 60 s after the
%   call: a time farther out (an hour ahead, a time of another day) is
%   refused.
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
%   With a marker outlet open (VX_LSL_OPEN), the event goes out on it
%   stamped with its own moment: the call's, T, or the host time of sample
%   K once the clock fit places it within a millisecond.
%
%   The headset logs the text too (its own stamp, the SDK's clock, is kept
%   as timestamp_us); the toolbox keeps every annotation in a store of its
%   own as well, so a recording keeps the events placed before a lost link
%   was restored (see VX_ANNOTATIONS).
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:sdk:annotationUnavailableCalibrating' while the headset
%   calibrates; 'vexora:mex:invalidArgument' for an empty TEXT or one that
%   is not valid UTF-8, a time that is not a finite number or lies farther
%   out than that, a negative or fractional sample, or both 'At' and
%   'Sample'.
%
%   Example:
%     % needs: a stream
%     vx_annotate('eyes closed');
%     t = vx_clock();  % ... the stimulus ...
%     vx_annotate('stimulus', 'At', t);
%
%   See also VX_ANNOTATIONS, VX_CLOCK, VX_CLEAR_ANNOTATIONS, VX_READ.
  now = vx_core_mex('clock');   % the moment of the call, before anything else
  if nargin < 1
    text = '';
  end
  text = check_value('vx_annotate', 'TEXT', text, 'text');
  check_utf8('vx_annotate', 'TEXT', text);
  clock_time = now.clock_s;
  sample = NaN;
  if ~isempty(varargin)
    % name, default, check
    r = check_options('vx_annotate', {
      'At',     [], {'number'}
      'Sample', [], {'count', 0, 2^53}
    }, varargin);
    if ~isempty(r.At) && ~isempty(r.Sample)
      check_misuse('vx_annotate', 'give ''At'' or ''Sample'', not both.');
    end
    if ~isempty(r.At)
      clock_time = double(r.At);
    elseif ~isempty(r.Sample)
      sample = double(r.Sample);
      clock_time = NaN;
    end
  end
  s = session_require();
  if ~isempty(varargin) && ~isempty(r.At)
    check_moment(clock_time, now.clock_s, s.connected_clock_s);
  end
  ids = events_make({text}, clock_time, sample, true);
  if nargout > 0
    made = events_store('since', ids(1) - 1);
    one = struct('text', {made.text(1)}, 'clock_time', made.clock_time(1), 'unix_time', made.unix_time(1), ...
                 'sample', made.sample(1), 'sdk_timestamp_us', made.sdk_timestamp_us(1));
    note = events_place(one, s.stream, vx_clock_fit());
  end
end

function check_moment(t, now_s, connected_s)
  % An 'At' time farther than this from the connection's span (vx_connect
  % to now) is a mistake (another clock, a time of another day), not an
  % event of this headset's stream.
  bound_s = 60;
  if t > now_s + bound_s
    check_misuse('vx_annotate', ['At lies %.1f s after now, more than %d s: give a moment taken with vx_clock ' ...
              '(the time of the event, not of a plan).'], t - now_s, bound_s);
  elseif t < connected_s - bound_s
    check_misuse('vx_annotate', ['At lies %.1f s before the headset was connected, more than %d s: give a ' ...
              'moment taken with vx_clock while connected.'], connected_s - t, bound_s);
  end
end

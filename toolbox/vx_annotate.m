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
%   calibrates; 'vexora:mex:invalidArgument' for an empty TEXT.
%
%   Example:
%     vx_annotate('eyes closed');
%
%   See also VX_ANNOTATIONS, VX_CLEAR_ANNOTATIONS, VX_READ.
  if nargin < 1
    text = '';
  end
  text = vx_check('vx_annotate', 'TEXT', text, 'text');
  s = vx_require_session();
  vx_core_mex('annotate', struct('message', text));
  if nargout > 0
    notes = vx_place_annotations(vx_core_mex('get_annotations'), s.stream);
    last = numel(notes.text);
    note = struct('text', {notes.text(last)}, 'onset', notes.onset(last), 'sample', notes.sample(last), ...
                  'unix_time', notes.unix_time(last), 'timestamp_us', notes.timestamp_us(last));
  end
end

function vx_clear_annotations()
% VX_CLEAR_ANNOTATIONS  Discard the annotations of the connected headset.
%   VX_CLEAR_ANNOTATIONS() removes every annotation placed since the
%   connect from the connection's list, so VX_ANNOTATIONS lists none.
%
%   A clear never reaches into a recording: called while VX_RECORD runs
%   (from its 'OnBlock' function, say), it empties the list VX_ANNOTATIONS
%   gives, and the recording still keeps, places and writes to its file
%   every event made while it runs, those made just before the clear
%   included. Events already sent on the marker outlet stay sent.
%
%   Errors: 'vexora:state:notConnected' with no headset connected.
%
%   Example:
%     % needs: a stream
%     vx_annotate('practice trial');
%     vx_clear_annotations();
%     notes = vx_annotations();      % none
%
%   See also VX_ANNOTATE, VX_ANNOTATIONS.
  session_require();
  gateway_call('clear_annotations');
  events_store('clear');
end

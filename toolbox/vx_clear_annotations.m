function vx_clear_annotations()
% VX_CLEAR_ANNOTATIONS  Discard the annotations of the connected headset.
%   VX_CLEAR_ANNOTATIONS() removes every annotation placed since the
%   connect, so VX_ANNOTATIONS lists none.
%
%   Errors: 'vexora:state:notConnected' with no headset connected.
%
%   Example:
%     vx_clear_annotations();
%     notes = vx_annotations();      % none
%
%   See also VX_ANNOTATE, VX_ANNOTATIONS.
  vx_require_session();
  vx_core_mex('clear_annotations');
  vx_event_store('clear');
end

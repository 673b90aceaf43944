function vx_lsl_unsubscribe()
% VX_LSL_UNSUBSCRIBE  End the subscription to an LSL marker stream.
%   VX_LSL_UNSUBSCRIBE() ends what VX_LSL_SUBSCRIBE began; markers not yet
%   taken with VX_LSL_MARKERS are discarded. Without a subscription it does
%   nothing.
%
%   Example:
%     % needs: liblsl, a stimulus program
%     vx_lsl_subscribe('Type', 'Markers');
%     m = vx_lsl_markers();
%     vx_lsl_unsubscribe();
%
%   See also VX_LSL_SUBSCRIBE, VX_LSL_MARKERS.
  gateway_call('lsl_unsubscribe');
end

function tf = events_outlet()
% EVENTS_OUTLET  Whether the toolbox sends its events out on a marker outlet.
%   TF = EVENTS_OUTLET() is true while a marker outlet is open that leaves
%   the events to the toolbox (VX_LSL_OPEN's), which then sends each with
%   its own time (EVENTS_PUBLISH); an outlet opened with the gateway
%   directly sends each annotation itself, at the moment it was made.
  tf = false;
  try
    status = gateway_call('lsl_status');
  catch
    return;   % without liblsl there is no outlet
  end
  tf = status.outlet_open && ~status.publish_annotations;
end

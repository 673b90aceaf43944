function released = build_release(name)
% BUILD_RELEASE  Let go of the MEX file NAME that this session has loaded,
%   before a build replaces it: a library still loaded would stay the one
%   that runs. For vx_core_mex the gateway is closed first (VX_CLOSE: the
%   headset is disconnected, LSL's outlets closed), which unlocks it; then
%   the function is cleared. RELEASED is false when it is still locked;
%   the caller then says to restart the host.
  if strcmp(name, 'vx_core_mex') && mislocked(name)
    try
      vx_close();
    catch
      % A gateway that fails to close stays locked: reported below.
    end
  end
  % Asked before the clear: in Octave, asking after it would load the old
  % library again.
  released = ~mislocked(name);
  clear(name);
end

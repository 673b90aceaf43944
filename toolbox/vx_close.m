function vx_close()
% VX_CLOSE  Release the headset and the device SDK.
%   VX_CLOSE() closes the Lab Streaming Layer's outlets and subscription
%   (see VX_LSL_OPEN), stops a running stream, disconnects the headset,
%   closes the device SDK and unlocks vx_core_mex, so that "clear vx_core_mex" (or
%   "clear all") unloads it. It is safe to call at any time, as often as you
%   like; a script that connects should call it when it ends, for instance
%   with onCleanup.
%
%   Until VX_CLOSE the MEX file stays locked in memory, so the connection
%   survives "clear all"; rebuilding or replacing the MEX file needs a
%   VX_CLOSE first.
%
%   Example:
%     cleanup = onCleanup(@() vx_close());
%     vx_connect();
%     % ... record ...
%
%   See also VX_DISCONNECT, VX_STATUS.
  for command = {'lsl_close', 'lsl_unsubscribe'}
    try
      gateway_call(command{1});
    catch
      % Nothing to close; the rest is released all the same.
    end
  end
  gateway_call('close');
  session_record([]);
end

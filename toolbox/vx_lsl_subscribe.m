function stream = vx_lsl_subscribe(varargin)
% VX_LSL_SUBSCRIBE  Receive a marker stream from another program through LSL.
%   VX_LSL_SUBSCRIBE('Name', NAME) or VX_LSL_SUBSCRIBE('Type', TYPE) finds a
%   marker stream on the Lab Streaming Layer (one channel of texts, for
%   example a stimulus program's, on this machine or another) by its name or
%   its type, and subscribes to it: from then on its markers wait in the
%   gateway until VX_LSL_MARKERS takes them, with their times mapped onto
%   the host's steady clock (VX_CLOCK), the clock the stream's samples are
%   placed on. One marker stream at a time. The streams of VX_LSL_OPEN's
%   outlets in this MATLAB are never taken: with the outlet open,
%   VX_LSL_SUBSCRIBE('Type', 'Markers') finds the other program's markers,
%   not the headset's own.
%
%   The gateway takes each marker from LSL as it arrives, on a thread of
%   its own, and keeps it until VX_LSL_MARKERS takes it, however long
%   MATLAB is busy: up to 'Buffer' markers wait (100000 by default, a burst
%   of 16 minutes at 100 markers a second). Beyond, the oldest are dropped:
%   VX_LSL_MARKERS counts them in its field lost and warns.
%
%   Options:
%     'Name', 'Type'  what to look for (give one of them)
%     'Timeout'       seconds to look for it, and then to open it (default 5,
%                     at most 60)
%     'Buffer'        the most markers that wait for VX_LSL_MARKERS (default
%                     100000, at most 1000000)
%     'Library'       the absolute path of liblsl (see VX_LSL_OPEN)
%
%   STREAM = VX_LSL_SUBSCRIBE(...) returns a struct: name, type, source_id
%   of the stream found, correction_s, the clock offset to its machine
%   that LSL measured, and buffer_markers, the buffer.
%
%   Errors: 'vexora:lsl:streamNotFound' when no such stream answers within
%   the timeout; 'vexora:lsl:ownStream' when only this MATLAB's own outlets
%   answer (start the other program first, or give its 'Name');
%   'vexora:lsl:notMarkers' when the stream found is not one
%   channel of texts; 'vexora:lsl:openFailed' when it does not open;
%   'vexora:lsl:alreadySubscribed' (VX_LSL_UNSUBSCRIBE first);
%   'vexora:lsl:notFound' and 'vexora:lsl:tooOld' as for VX_LSL_OPEN;
%   'vexora:mex:invalidArgument' for a bad option.
%
%   Example:
%     % needs: liblsl, a stimulus program
%     vx_lsl_subscribe('Type', 'Markers', 'Timeout', 10);
%     pause(5);
%     m = vx_lsl_markers();
%     vx_lsl_unsubscribe();
%
%   See also VX_LSL_MARKERS, VX_LSL_UNSUBSCRIBE, VX_LSL_OPEN, VX_CLOCK.

  % name, default, check
  opts = check_options('vx_lsl_subscribe', {
    'Name',    '', {'text'}
    'Type',    '', {'text'}
    'Timeout', 5,  {'number', 0.001, 60}
    'Buffer',  100000, {'count', 1, 1000000}
    'Library', '', {'path'}
  }, varargin);
  if isempty(opts.Name) == isempty(opts.Type)
    check_misuse('vx_lsl_subscribe', 'give the marker stream''s Name or its Type (one of them).');
  end
  payload = struct('timeout_s', opts.Timeout, 'buffer_markers', opts.Buffer, 'library', opts.Library);
  if isempty(opts.Name)
    payload.type = opts.Type;
  else
    payload.name = opts.Name;
  end
  r = gateway_call('lsl_subscribe', payload);
  % A new subscription counts its losses from 0: VX_LSL_MARKERS warns again.
  clear('vx_lsl_markers');
  if nargout > 0
    stream = rmfield(r, 'subscribed');
  end
end

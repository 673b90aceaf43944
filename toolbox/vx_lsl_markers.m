function markers = vx_lsl_markers()
% VX_LSL_MARKERS  Markers that arrived from the subscribed LSL marker stream.
%   MARKERS = VX_LSL_MARKERS() takes the markers that arrived since the last
%   call from the stream VX_LSL_SUBSCRIBE subscribed to, oldest first, as a
%   struct:
%     texts        the markers' texts (1-by-N cell; at most 1024 bytes each,
%                  bytes that are not UTF-8 read as '?')
%     times        when each was sent, on the host's steady clock (s, the
%                  clock of VX_CLOCK and of the stream's samples), mapped
%                  from the sender's clock by LSL's clock correction
%     sent_times   the sender's own stamps (s, on its clock)
%     correction_s the correction applied (s)
%     lost         markers dropped since VX_LSL_SUBSCRIBE because more
%                  waited than its 'Buffer' holds (the oldest first); it
%                  only grows during a subscription
%   At most 10000 markers are taken at once; the rest wait for the next call.
%   When lost first rises above 0 during a subscription, a warning says so
%   (identifier 'vexora:lsl:markersLost'), once; take the markers more
%   often, or subscribe with a larger 'Buffer'.
%
%   Errors: 'vexora:lsl:notSubscribed' with no subscription.
%
%   Example:
%     % needs: liblsl, a stimulus program
%     vx_connect();
%     vx_lsl_subscribe('Name', 'Stimuli');
%     vx_start();
%     pause(10);
%     m = vx_lsl_markers();
%     for k = 1:numel(m.texts)
%       fprintf('%.3f s  %s\n', m.times(k) - m.times(1), m.texts{k});
%     end
%
%   See also VX_LSL_SUBSCRIBE, VX_LSL_UNSUBSCRIBE, VX_CLOCK.
  persistent warned;   % this subscription's loss was warned about (vx_lsl_subscribe clears it)
  r = gateway_call('lsl_markers');
  if r.lost > 0 && isempty(warned)
    warned = true;
    warning('vexora:lsl:markersLost', ...
            ['%d markers of the subscribed LSL stream were lost: more arrived than its buffer holds ' ...
             'before they were taken. Call vx_lsl_markers more often, or vx_lsl_subscribe with a larger ''Buffer''.'], ...
            r.lost);
  end
  times = r.times;
  sent = r.sent_times;
  if isempty(times)
    times = zeros(1, 0);
    sent = zeros(1, 0);
  end
  markers = struct('texts', {r.texts}, 'times', times, 'sent_times', sent, 'correction_s', r.correction_s, ...
                   'lost', r.lost);
end

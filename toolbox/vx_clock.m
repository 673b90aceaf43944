function t = vx_clock()
% VX_CLOCK  The host's clock that events are placed with, in seconds.
%   T = VX_CLOCK() reads the host's steady clock: the clock the gateway
%   fits the headset's sample counter to as packets arrive (see
%   VX_CLOCK_FIT). It never goes back and no time service adjusts it, so a
%   stimulus script can stamp a moment (the flip of a screen, a key press)
%   and hand it over later: VX_ANNOTATE(TEXT, 'At', T) places the event on
%   the sample taken at T. Its origin is arbitrary (on Linux, the boot); on
%   one machine it is the clock the Lab Streaming Layer's local clock reads.
%   A call takes some tens of microseconds.
%
%   Needs the built gateway; no headset needs to be connected.
%
%   Example:
%     % needs: a stream
%     t = vx_clock();                 % the moment of the stimulus
%     % ... draw, wait for the flip ...
%     vx_annotate('stimulus', 'At', t);
%
%   See also VX_ANNOTATE, VX_CLOCK_FIT, VX_CLOCK_TO_SAMPLE, VX_SAMPLE_TO_CLOCK.
  t = clock_now();
end

function [k, uncertainty] = vx_clock_to_sample(t)
% VX_CLOCK_TO_SAMPLE  The stream's sample taken at a moment of the host's clock.
%   K = VX_CLOCK_TO_SAMPLE(T) gives, for each host time T (seconds of
%   VX_CLOCK; any array), the position in the stream of the sample taken at
%   that moment, as a fraction: sample ROUND(K) is nearest, and K / rate is
%   its time on the stream's clock (VX_READ's time). The current fit places
%   it (see VX_CLOCK_FIT): NaN before any packet of the stream arrived.
%   [K, UNCERTAINTY] = VX_CLOCK_TO_SAMPLE(T) also gives each placement's
%   uncertainty in seconds.
%
%   Example:
%     % needs: a stream
%     t = vx_clock();
%     k = round(vx_clock_to_sample(t));   % b.data(:, b.sample == k) once read
%
%   See also VX_SAMPLE_TO_CLOCK, VX_CLOCK, VX_CLOCK_FIT.
  if nargin < 1 || ~isnumeric(t) || ~isreal(t)
    check_misuse('vx_clock_to_sample', 'T must be host times in seconds (see vx_clock).');
  end
  [k, uncertainty] = clock_place(vx_clock_fit(), double(t));
end

function [t, uncertainty] = vx_sample_to_clock(k)
% VX_SAMPLE_TO_CLOCK  When the stream's samples were taken, on the host's clock.
%   T = VX_SAMPLE_TO_CLOCK(K) gives, for each position K in the stream (as
%   VX_READ's sample; any array, fractions allowed), the host time (seconds
%   of VX_CLOCK) at which that sample was taken, from the current fit (see
%   VX_CLOCK_FIT): NaN before any packet of the stream arrived.
%   [T, UNCERTAINTY] = VX_SAMPLE_TO_CLOCK(K) also gives each time's
%   uncertainty in seconds.
%
%   Example:
%     % needs: a stream
%     b = vx_read(1, 'Duration', 1);
%     t = vx_sample_to_clock(b.sample(1));   % host time of the block's first sample
%
%   See also VX_CLOCK_TO_SAMPLE, VX_CLOCK, VX_CLOCK_FIT.
  if nargin < 1 || ~isnumeric(k) || ~isreal(k)
    check_misuse('vx_sample_to_clock', 'K must be positions in the stream.');
  end
  fit = vx_clock_fit();
  k = double(k);
  if ~fit.valid
    t = NaN(size(k));
    uncertainty = t;
    return;
  end
  t = fit.offset_s + k * fit.seconds_per_sample;
  uncertainty = clock_uncertainty(fit, k);
end

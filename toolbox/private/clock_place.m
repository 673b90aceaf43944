function [k, uncertainty] = clock_place(fit, t)
% CLOCK_PLACE  Host times placed on the stream's samples by a clock fit.
%   [K, UNCERTAINTY] = CLOCK_PLACE(FIT, T) gives the fractional stream
%   positions of the host times T (VX_CLOCK's seconds) by FIT (VX_CLOCK_FIT's
%   struct), and each placement's uncertainty in seconds; NaN for both when
%   the fit is not valid.
  if ~fit.valid
    k = NaN(size(t));
    uncertainty = k;
    return;
  end
  k = (t - fit.offset_s) / fit.seconds_per_sample;
  uncertainty = clock_uncertainty(fit, k);
end

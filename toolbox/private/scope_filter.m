function stages = scope_filter(rate, high_pass, notch, lanes)
% SCOPE_FILTER  The live view's display filter: its second-order stages.
%   STAGES = SCOPE_FILTER(RATE, HIGH_PASS, NOTCH, LANES) designs, for
%   samples at RATE Hz, a second-order Butterworth high-pass at HIGH_PASS
%   Hz and then a second-order notch at NOTCH Hz (quality factor 25: about
%   2 Hz wide at 50 Hz), each left out when given []. STAGES is a struct
%   array, one element per stage: b, a (its coefficients, a(1) = 1) and z
%   (2-by-LANES, each lane's state, carried from block to block by
%   SCOPE_FILTER_APPLY so the filtered trace runs on without a seam).
  stages = struct('b', {}, 'a', {}, 'z', {});
  if ~isempty(high_pass)
    w = 2 * pi * high_pass / rate;
    alpha = sin(w) / (2 * sqrt(0.5));   % Q = 1/sqrt(2): maximally flat
    b = [(1 + cos(w)) / 2, -(1 + cos(w)), (1 + cos(w)) / 2];
    a = [1 + alpha, -2 * cos(w), 1 - alpha];
    stages(end + 1) = struct('b', b / a(1), 'a', a / a(1), 'z', zeros(2, lanes));
  end
  if ~isempty(notch)
    w = 2 * pi * notch / rate;
    alpha = sin(w) / (2 * 25);
    b = [1, -2 * cos(w), 1];
    a = [1 + alpha, -2 * cos(w), 1 - alpha];
    stages(end + 1) = struct('b', b / a(1), 'a', a / a(1), 'z', zeros(2, lanes));
  end
end

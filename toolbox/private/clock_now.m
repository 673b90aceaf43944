function t = clock_now()
% CLOCK_NOW  The host's steady clock, s: the clock events are placed on.
%   T = CLOCK_NOW() asks the gateway directly, as early as a caller can:
%   the moment of a call is the moment this returns.
  now = vx_core_mex('clock');
  t = now.clock_s;
end

function stream = vx_new_stream(rate_hz)
% VX_NEW_STREAM  A fresh stream clock.
%   STREAM = VX_NEW_STREAM(RATE_HZ) returns the clock of a stream that has
%   delivered nothing yet: ORIGIN_S (the Unix time in seconds of sample time
%   0, Inf until a chunk has been read), LAST_INDEX (the 0-based index of the
%   last sample read, -1 before any), RATE_HZ, and PENDING (a gateway chunk
%   read but not yet handed to the caller, [] when none).
  stream = struct('origin_s', Inf, 'last_index', -1, 'rate_hz', rate_hz, 'pending', []);
end

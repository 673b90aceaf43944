function stream = session_stream(rate_hz, map)
% SESSION_STREAM  A fresh stream clock.
%   STREAM = SESSION_STREAM(RATE_HZ, MAP) returns the clock of a stream that
%   has delivered nothing yet: ORIGIN_S (the Unix time in seconds of sample
%   time 0, Inf until a chunk has been read), LAST_INDEX (the 0-based index
%   of the last sample read, -1 before any), RATE_HZ, PENDING (a gateway
%   chunk read but not yet handed to the caller, [] when none) and MAP, the
%   channel map of its rows as SESSION_MAP_ROWS builds it, kept so that a read
%   does not build it again ([] until SESSION_STREAM_MAP builds it: whoever
%   changes the labels or channel settings sets it to []), and FAST, what
%   VX_READ's usual read of the stream needs, made by VX_READ for MAP and
%   RATE_HZ ([] until then; SESSION_STREAM_DROP_MAP drops it with the map).
  if nargin < 2
    map = [];
  end
  stream = struct('origin_s', Inf, 'last_index', -1, 'rate_hz', rate_hz, 'pending', [], 'map', map, 'fast', []);
end

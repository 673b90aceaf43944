function t = clock_unix()
% CLOCK_UNIX  The system clock now, in seconds since 1970-01-01 UTC.
%   T = CLOCK_UNIX() is the clock the SDK stamps annotations with and the
%   gateway stamps packets with. Octave's time() reads it directly; MATLAB
%   has no such function, and its datetime gives it.
  if exist('OCTAVE_VERSION', 'builtin')
    t = time();
  else
    t = posixtime(datetime('now', 'TimeZone', 'UTC'));
  end
end

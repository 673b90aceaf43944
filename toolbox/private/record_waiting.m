function w = record_waiting(w, taken, offset)
% RECORD_WAITING  The events a recording has taken and not yet placed.
%   W = RECORD_WAITING() is none. W = RECORD_WAITING(W, TAKEN, OFFSET)
%   adds the store's events TAKEN (EVENTS_STORE's rows), an event on a
%   sample of the current stream at the recording's position OFFSET plus
%   that sample. W = RECORD_WAITING(W, KEEP) keeps the logical KEEP of W.
  if nargin == 0
    none = zeros(1, 0);
    w = struct('id', none, 'text', {cell(1, 0)}, 'clock_time', none, 'unix_time', none, 'position', none);
    return;
  end
  if nargin == 2
    keep = taken;
    w = struct('id', w.id(keep), 'text', {w.text(keep)}, 'clock_time', w.clock_time(keep), ...
               'unix_time', w.unix_time(keep), 'position', w.position(keep));
    return;
  end
  w.id = [w.id, taken.id];
  w.text = [w.text, taken.text];
  w.clock_time = [w.clock_time, taken.clock_time];
  w.unix_time = [w.unix_time, taken.unix_time];
  w.position = [w.position, offset + taken.sample];
end

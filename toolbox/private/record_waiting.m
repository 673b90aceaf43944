function w = record_waiting(w, taken)
% RECORD_WAITING  The events a recording has taken and not yet placed.
%   W = RECORD_WAITING() is none. W = RECORD_WAITING(W, TAKEN) adds the
%   store's events TAKEN (EVENTS_STORE's rows, an event on a sample with
%   that sample of the current stream). W = RECORD_WAITING(W, KEEP) keeps
%   the events of W where the logical row KEEP is true.
  names = {'id', 'text', 'clock_time', 'unix_time', 'sample', 'sdk_timestamp_us'};
  if nargin == 0
    w = struct('id', zeros(1, 0), 'text', {cell(1, 0)}, 'clock_time', zeros(1, 0), 'unix_time', zeros(1, 0), ...
               'sample', zeros(1, 0), 'sdk_timestamp_us', zeros(1, 0));
    return;
  end
  for k = 1:numel(names)
    values = w.(names{k});
    if islogical(taken)
      w.(names{k}) = values(taken);
    else
      w.(names{k}) = [values, taken.(names{k})];
    end
  end
end

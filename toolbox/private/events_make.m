function [ids, refused] = events_make(texts, clock_time, sample, strict)
% EVENTS_MAKE  Make events of the toolbox's own: logged, stored, sent out.
%   [IDS, REFUSED] = EVENTS_MAKE(TEXTS, CLOCK_TIME, SAMPLE) makes one event
%   per text of the 1-by-N cell TEXTS (UTF-8, checked by the caller), at its moment
%   CLOCK_TIME on the host's clock (VX_CLOCK's s) or, where that is NaN, on
%   the current stream's position SAMPLE. The headset logs each text too
%   (its stamp is kept); REFUSED counts the texts it refused (a calibrating
%   headset, a lost link), which are kept all the same. Each goes into the
%   store (EVENTS_STORE) and, with the toolbox's marker outlet open, out on
%   it at its own time once it is placed (EVENTS_PUBLISH).
%   With STRICT true (VX_ANNOTATE), a refusal is the caller's error and
%   nothing is made.
  count = numel(texts);
  stamps = NaN(1, count);
  taken = false(1, count);
  for k = 1:count
    try
      gateway_call('annotate', struct('message', texts{k}));
      taken(k) = true;
    catch err
      if nargin > 3 && strict
        rethrow(err);
      end
    end
  end
  refused = count - sum(taken);
  if any(taken)
    % One listing for the batch: the headset's newest stamps are those of
    % the texts it just took, in order. The stamp only matches its list.
    try
      listed = gateway_call('get_annotations');
      newest = double(listed.timestamps(max(1, end - sum(taken) + 1):end));
      stamps(find(taken, numel(newest), 'last')) = newest;
    catch
    end
  end
  ids = events_store('add', texts, clock_time, sample, stamps, repmat(events_outlet(), 1, count));
  events_publish(false);
end

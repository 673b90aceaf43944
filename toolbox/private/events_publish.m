function events_publish(final)
% EVENTS_PUBLISH  Send the placed events out on the marker outlet.
%   EVENTS_PUBLISH(FINAL) pushes every event of the store that is to go out
%   (EVENTS_STORE's to_publish) and is placed, each stamped with its own
%   moment: the time it was made or given, or, for one placed on a sample,
%   that sample's host time by the clock fit once the fit places it within
%   1 ms or has seen 10 s of packets. FINAL true pushes every one left (the
%   stream ends, the outlet closes): a sample without a fit goes out at the
%   moment of the call. With no outlet that takes them, they are let go.
%   It never fails: an event the outlet did not take stays for the next call.
  waiting = events_store('unpublished');
  if isempty(waiting.id)
    return;
  end
  if ~events_outlet()
    events_store('published', waiting.id);   % nowhere to go; not kept for a later outlet
    return;
  end
  t = waiting.clock_time;
  ready = isfinite(t);
  on_sample = ~ready & isfinite(waiting.sample);
  if any(on_sample)
    fit = gateway_call('clock_fit');
    if fit.valid
      k = waiting.sample(on_sample);
      t(on_sample) = fit.offset_s + k * fit.seconds_per_sample;
      ready(on_sample) = clock_uncertainty(fit, k) <= 1e-3 | fit.span_s >= 10;
    end
  end
  if final
    unplaced = ~isfinite(t);
    if any(unplaced)
      now = vx_core_mex('clock');
      t(unplaced) = now.clock_s;
    end
    ready(:) = true;
  end
  if ~any(ready)
    return;
  end
  try
    gateway_call('lsl_push_markers', struct('messages', {waiting.text(ready)}, 'clock_s', t(ready)));
  catch
    return;   % the outlet went meanwhile: they are let go by the next call
  end
  events_store('published', waiting.id(ready));
end

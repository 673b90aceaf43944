function [notes, order] = events_place(events, stream, fit)
% EVENTS_PLACE  Events of the store on the stream's clock.
%   NOTES = EVENTS_PLACE(EVENTS, STREAM, FIT) places the events of
%   the toolbox's store EVENTS (see EVENTS_STORE) on the clock of STREAM
%   (see SESSION_STREAM) by the clock fit FIT (VX_CLOCK_FIT's struct), in
%   order of onset, in a struct whose fields hold one entry per event:
%     text           the texts (1-by-N cell)
%     onset          seconds on the stream's clock (NaN before the stream's
%                    clock is known; negative before its first sample)
%     sample         the position, counted from 0 at the stream's first
%                    sample as VX_READ's sample, of the sample nearest that
%                    time (sample k is at k/rate s); NaN when onset is NaN
%                    or negative
%     clock_time     when the event happened on the host's clock (VX_CLOCK)
%     unix_time      the same in s since 1970-01-01 UTC
%     timestamp_us   the SDK's time stamp as it reports it (microseconds),
%                    NaN for an event the SDK did not take
%     uncertainty_s  how far the placement may be off (0 for an event
%                    placed on a sample; NaN when placed without a fit)
%     well_placed    true when the uncertainty is at most 1 ms
%   An event known only by the SDK's stamp is put on the host's clock by the
%   system clock's offset now. Without a valid fit (no packet of the stream
%   yet), events are placed by the arrival-based origin of STREAM, if any,
%   and are not well placed. ORDER gives, for each entry of NOTES, the
%   index of its event in EVENTS.
  rate = stream.rate_hz;
  if fit.valid && fit.rate_hz > 0
    rate = fit.rate_hz;
  end
  clock_time = events.clock_time;
  unix_time = events.unix_time;
  on_sample = isfinite(events.sample);
  if fit.valid
    by_stamp = ~on_sample & isnan(clock_time);
    clock_time(by_stamp) = unix_time(by_stamp) - fit.unix_offset_s;
    [k, uncertainty] = clock_place(fit, clock_time);
    k(on_sample) = events.sample(on_sample);
    uncertainty(on_sample) = 0;
    clock_time(on_sample) = fit.offset_s + k(on_sample) * fit.seconds_per_sample;
    unix_time(on_sample) = clock_time(on_sample) + fit.unix_offset_s;
    unix_time(~on_sample) = clock_time(~on_sample) + fit.unix_offset_s;
  else
    uncertainty = NaN(size(clock_time));
    k = (unix_time - stream.origin_s) * rate;
    if ~isfinite(stream.origin_s)
      k(:) = NaN;
    end
    k(on_sample) = events.sample(on_sample);
    uncertainty(on_sample) = 0;
  end
  onset = k / rate;
  [onset, order] = sort(onset);
  sample = round(onset * rate);
  sample(~(onset >= 0)) = NaN;
  uncertainty = uncertainty(order);
  notes = struct('text', {events.text(order)}, 'onset', onset, 'sample', sample, ...
                 'clock_time', clock_time(order), 'unix_time', unix_time(order), ...
                 'timestamp_us', events.sdk_timestamp_us(order), 'uncertainty_s', uncertainty, ...
                 'well_placed', uncertainty <= 1e-3);
end

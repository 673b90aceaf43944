function notes = vx_place_annotations(events, stream)
% VX_PLACE_ANNOTATIONS  Events of the store on the stream's clock.
%   NOTES = VX_PLACE_ANNOTATIONS(EVENTS, STREAM) places the events of the
%   toolbox's store EVENTS (see VX_EVENT_STORE) on the clock of STREAM (see
%   VX_NEW_STREAM), oldest first, in a struct whose fields hold one entry per
%   event:
%     text          the texts (1-by-N cell)
%     onset         seconds on the stream's clock (NaN before any sample of
%                   the stream has been read; negative before its first
%                   sample)
%     sample        the position, counted from 0 at the stream's first sample
%                   as VX_READ's sample, of the sample nearest that time
%                   (sample k is at k/rate s); NaN when onset is NaN or
%                   negative
%     unix_time     when the event happened, s since 1970-01-01 UTC
%     timestamp_us  the SDK's time stamp as it reports it (microseconds),
%                   NaN for an event the SDK did not take
  [unix_time, order] = sort(events.unix_time);
  if isfinite(stream.origin_s)
    onset = unix_time - stream.origin_s;
  else
    onset = NaN(size(unix_time));
  end
  sample = round(onset * stream.rate_hz);
  sample(~(onset >= 0)) = NaN;
  notes = struct('text', {events.text(order)}, 'onset', onset, 'sample', sample, 'unix_time', unix_time, ...
                 'timestamp_us', events.sdk_timestamp_us(order));
end

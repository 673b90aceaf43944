function notes = vx_place_annotations(listed, stream)
% VX_PLACE_ANNOTATIONS  Annotations on the stream's clock.
%   NOTES = VX_PLACE_ANNOTATIONS(LISTED, STREAM) turns the gateway's
%   get_annotations answer LISTED into a struct on the clock of STREAM (see
%   VX_NEW_STREAM) whose fields hold one entry per annotation, oldest first:
%     text          the texts (1-by-N cell)
%     onset         seconds on the stream's clock (NaN before any sample of
%                   the stream has been read; negative before its first
%                   sample)
%     sample        the position, counted from 0 at the stream's first sample
%                   as VX_READ's sample, of the sample nearest that time
%                   (sample k is at k/rate s); NaN when onset is NaN or
%                   negative
%     unix_time     the SDK's time stamp in seconds since 1970-01-01 UTC
%     timestamp_us  the SDK's time stamp as it reports it (microseconds)
  texts = reshape(listed.annotations, 1, []);
  stamps = reshape(listed.timestamps, 1, []);
  unix_time = stamps / 1e6;
  if isfinite(stream.origin_s)
    onset = unix_time - stream.origin_s;
  else
    onset = NaN(size(unix_time));
  end
  sample = round(onset * stream.rate_hz);
  sample(~(onset >= 0)) = NaN;
  notes = struct('text', {texts}, 'onset', onset, 'sample', sample, 'unix_time', unix_time, ...
                 'timestamp_us', stamps);
end

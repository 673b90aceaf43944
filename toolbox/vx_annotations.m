function notes = vx_annotations()
% VX_ANNOTATIONS  The annotations placed on the connected headset.
%   NOTES = VX_ANNOTATIONS() returns a struct whose fields hold one entry
%   per annotation, oldest first:
%     text          the annotations' texts (1-by-N cell)
%     onset         seconds on the clock of the current (or last) stream,
%                   the clock of VX_READ's time: 0 at its first sample; NaN
%                   before any sample of it has been read, negative for an
%                   annotation placed before it began (1-by-N double)
%     sample        the position in the stream, counted from 0 as VX_READ's
%                   sample, of the sample nearest the moment the annotation
%                   was placed (sample k is at k/rate s on the stream's
%                   clock), so B.data(:, B.sample == NOTES.sample(k)) is that
%                   sample; NaN when onset is NaN or negative
%     unix_time     when each event happened, s since 1970-01-01 UTC (the
%                   SDK's stamp, or the time VX_RECORD placed it at)
%     timestamp_us  the SDK's time stamps as it reports them (microseconds),
%                   NaN for an event the SDK did not take
%   The toolbox keeps every annotation in a store of its own, beside the
%   headset's list (which a lost link empties): events placed through
%   VX_ANNOTATE and by VX_RECORD, before a link was lost and restored
%   included, and annotations placed with the gateway directly.
%
%   The stream's clock is tied to Unix time by the packets' arrival: its
%   origin is the earliest that any packet read so far allows, so a
%   placement is good to about one packet (samples_per_packet samples), and
%   may move a little later as more packets are read.
%
%   Annotations belong to the connection: VX_CONNECT and VX_DISCONNECT
%   discard them (a reconnect of VX_RECORD keeps them), VX_CLEAR_ANNOTATIONS
%   clears them.
%
%   Errors: 'vexora:state:notConnected' with no headset connected.
%
%   Example:
%     notes = vx_annotations();
%     for k = 1:numel(notes.text)
%       fprintf('%8.3f s  %s\n', notes.onset(k), notes.text{k});
%     end
%
%   See also VX_ANNOTATE, VX_READ, VX_CLEAR_ANNOTATIONS.
  s = vx_require_session();
  events = vx_event_store('merge', vx_core_mex('get_annotations'));
  notes = vx_place_annotations(events, s.stream);
end

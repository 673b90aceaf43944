function notes = vx_annotations()
% VX_ANNOTATIONS  The annotations placed on the connected headset.
%   NOTES = VX_ANNOTATIONS() returns a struct whose fields hold one entry
%   per annotation, in order of onset:
%     text           the annotations' texts (1-by-N cell)
%     onset          seconds on the clock of the current (or last) stream,
%                    the clock of VX_READ's time: 0 at its first sample;
%                    negative for an annotation placed before it began; NaN
%                    before any packet of it has arrived (1-by-N double)
%     sample         the position in the stream, counted from 0 as VX_READ's
%                    sample, of the sample nearest the onset (sample k is at
%                    k/rate s on the stream's clock), so
%                    B.data(:, B.sample == NOTES.sample(k)) is that sample;
%                    NaN when onset is NaN or negative
%     clock_time     when each event happened on the host's clock (VX_CLOCK)
%     unix_time      the same, s since 1970-01-01 UTC
%     timestamp_us   the SDK's time stamps as it reports them (microseconds),
%                    NaN for an event the SDK did not take
%     uncertainty_s  how far each placement may be off, from the fit (0 for
%                    an event placed on a sample)
%     well_placed    true where the uncertainty is at most 1 ms; false for
%                    an event placed while the fit was young (its first
%                    seconds) and the events placed without a fit
%   The toolbox keeps every annotation in a store of its own, beside the
%   headset's list (which a lost link empties): events placed through
%   VX_ANNOTATE and by VX_RECORD, before a link was lost and restored
%   included, and annotations placed with the gateway directly.
%
%   Each call places every event by the current clock fit (VX_CLOCK_FIT):
%   the headset's sample counter fitted to the host's clock as packets
%   arrive, robust to their jitter, bunching and stalls. An event placed
%   early (or before the first packet) is placed better as the fit grows;
%   placements settle within a millisecond after a few seconds of stream.
%   An event placed on a sample ('Sample' of VX_ANNOTATE, the scheduled
%   events of VX_RECORD) stays on it.
%
%   Annotations belong to the connection: VX_CONNECT and VX_DISCONNECT
%   discard them (a reconnect of VX_RECORD keeps them), VX_CLEAR_ANNOTATIONS
%   clears them.
%
%   Errors: 'vexora:state:notConnected' with no headset connected.
%
%   Example:
%     % needs: a stream
%     vx_annotate('eyes closed');
%     notes = vx_annotations();
%     for k = 1:numel(notes.text)
%       fprintf('%8.3f s  %s\n', notes.onset(k), notes.text{k});
%     end
%
%   See also VX_ANNOTATE, VX_CLOCK_FIT, VX_READ, VX_CLEAR_ANNOTATIONS.
  s = session_require();
  events_store('merge', gateway_call('get_annotations'));
  events_publish(false);
  notes = events_place(events_store('list'), s.stream, vx_clock_fit());
end

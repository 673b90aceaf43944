function st = record_markers(st, drain)
% RECORD_MARKERS  The markers another program sent through LSL since the
%   last call, each an event at its own time on the host's clock, into the
%   store (EVENTS_STORE) for the recording to take. One pull a read (at
%   most as many as the gateway gives at once, so that the stream comes
%   first); DRAIN true pulls until none wait, at most a hundred pulls (the
%   recording ends; a sender that never stops cannot hold it). They are
%   not logged on the headset nor sent out again on this gateway's own
%   marker outlet. What the subscription lost is counted.
  for pulls = 1:100
    try
      markers = vx_lsl_markers();
    catch err
      st = record_callback_error(st, err.identifier, err.message);
      return;
    end
    count = numel(markers.texts);
    if count > 0
      events_store('add', markers.texts, markers.times, NaN(1, count), NaN(1, count), false(1, count));
    end
    st.markers = st.markers + count;
    st.markers_lost = markers.lost;
    if ~drain || count == 0
      return;
    end
  end
end

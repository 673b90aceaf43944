function st = record_check_end(st, target, elapsed)
% RECORD_CHECK_END  End the recording once its last position is in, or its
%   time has passed on the host's clock and the last read brought nothing
%   (samples lost at the end, a stalled link): what arrived is the
%   recording. A stream still delivering is read to its end first.
  if ~isempty(st.ended)
    return;
  end
  if st.last_position >= target - 1
    st = record_end(st, 'duration', [], sprintf('Recorded %g s.', target / st.rate));
  elseif elapsed >= st.duration + 1 + st.options.period && st.read_nothing
    st = record_end(st, 'duration', [], sprintf(['The duration passed on the host''s clock; the stream ' ...
                    'delivered positions up to %g s.'], (st.last_position + 1) / st.rate));
  end
end

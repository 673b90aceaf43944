function st = record_keep_fit(st)
% RECORD_KEEP_FIT  Keep the stream's clock fit as it ended, with onset: the
%   recording's time of the stream's sample 0 (one per stream; more after
%   reconnects).
  try
    fit = gateway_call('clock_fit');
  catch
    return;
  end
  if ~fit.valid
    return;
  end
  fit.onset = st.offset / st.rate;
  if isempty(st.fits)
    st.fits = fit;
  else
    st.fits(end + 1) = fit;
  end
end

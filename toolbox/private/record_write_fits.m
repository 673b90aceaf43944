function st = record_write_fits(st, writer)
% RECORD_WRITE_FITS  Each stream's clock fit as a text at the start of its
%   segment of the file, so that an analysis of the file can see how well
%   its events were placed.
  if isempty(writer) || ~st.file_ok || isempty(st.fits)
    return;
  end
  texts = arrayfun(@(fit) recording_marks('clock', fit), st.fits, 'UniformOutput', false);
  try
    edf_stream_annotate(writer, [st.fits.onset], NaN, texts);
  catch err
    st = record_end(st, 'file error', err);
  end
end

function st = record_flush(st, writer, when)
% RECORD_FLUSH  Bring the recording's file up to date: WHEN 'now' (before
%   anything that may wait: a reconnect, the stop) or 'due' (each turn of
%   the recorder, also when nothing came: the writer's flush policy
%   decides). A failing flush ends the recording as a file error; without
%   a file, or after a file error, it does nothing.
  if isempty(writer) || ~st.file_ok
    return;
  end
  try
    if strcmp(when, 'due')
      edf_stream_flush(writer, 'due');
    else
      edf_stream_flush(writer);
    end
  catch err
    st = record_end(st, 'file error', err);
  end
end

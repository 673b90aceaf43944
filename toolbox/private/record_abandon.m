function record_abandon(writer, quiet, subscribed, lock, file)
% RECORD_ABANDON  Let go of what a recording holds, however it ends (Ctrl-C
%   and errors included): the stream is stopped, the file closed valid,
%   then its LOCK released (FILE_LOCK_TAKE; when given), the marker stream
%   let go, the store's events released and the warning state QUIET
%   restored. Each step is idempotent, so the normal end runs them again
%   harmlessly. Given the FILE's name, a file that was still open (the
%   recording was interrupted) is reported: how much it kept.
  try
    streaming = gateway_call('is_streaming');
    if streaming.streaming
      gateway_call('stop_stream');
    end
  catch
  end
  if ~isempty(writer)
    try
      state = writer('state');
      info = edf_stream_close(writer);
      if nargin >= 5 && ~state.closed
        kept = info.records * info.record_duration - info.padding_samples * info.record_duration / ...
               info.samples_per_record(1);
        fprintf('\nvx_record: interrupted; %.1f s kept in %s\n', kept, file);
      end
    catch
    end
  end
  if nargin >= 4
    file_lock_release(lock);
  end
  if subscribed
    try
      vx_lsl_unsubscribe();
    catch
    end
  end
  try
    events_store('hold', []);
  catch
  end
  warning(quiet);
end

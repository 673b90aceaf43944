function s = edf_stream_usable(w)
% EDF_STREAM_USABLE  The writer's state, refusing a writer that is closed or failed.
  s = w('state');
  if s.closed
    check_misuse('', 'The writer of "%s" is closed.', s.name);
  end
  if s.failed
    error('vexora:file:writeFailed', 'Writing "%s" failed before; close it.', s.name);
  end
end

function rec = rh_record_once(seconds)
% RH_RECORD_ONCE  A recording that does not survive a lost link ('Reconnect', false).
  closer = onCleanup(@() vx_close());
  vx_connect();
  rec = vx_record(seconds, 'File', 'once.bdf', 'Reconnect', false, 'Progress', false, ...
                 'Overwrite', true);
  fprintf('ended by %s after %.2f s\n', rec.ended.reason, rec.duration);
end

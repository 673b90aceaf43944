function rh_forever()
% RH_FOREVER  A loop that never ends by itself: it reads until stopped.
  vx_connect();
  vx_start();
  while true
    vx_read(0.1);
  end
end

function reset_toolbox_world()
% RESET_TOOLBOX_WORLD  What a toolbox test finds before it runs: no connection, the simulated SDK as it starts, no warning left.
  vx_close();
  vx_sim('reset');
  lastwarn('');
end

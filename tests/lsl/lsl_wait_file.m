function lsl_wait_file(path, seconds)
% LSL_WAIT_FILE  Wait up to SECONDS until the file PATH exists; fail if it does not.
  started = tic();
  while ~exist(path, 'file')
    if toc(started) > seconds
      error('lsl:timeout', 'no %s after %g s', path, seconds);
    end
    pause(0.05);
  end
end

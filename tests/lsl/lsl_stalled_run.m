function r = lsl_stalled_run(stopped_s, buffer_s)
% LSL_STALLED_RUN  The gateway's resident size while an LSL consumer stops pulling.
%   R = LSL_STALLED_RUN(STOPPED_S, BUFFER_S) streams LYX at 16000 Hz with
%   the outlet's 'Buffer' BUFFER_S to a consumer of another process
%   (lsl_consumer), which is stopped (SIGSTOP) for STOPPED_S seconds and then
%   continued, while this process reads the stream as a recorder does. R:
%   rss_mb (this process's resident size, sampled each second from just
%   before the stop to the end), growth_mb (its largest rise over the size
%   before the stop), bound_mb (what BUFFER_S seconds of the EEG outlet's
%   samples cost in liblsl: rate x (16 + 8 x rows + 48) bytes), and the
%   samples the consumer missed (missed: those liblsl dropped for it,
%   oldest first, beyond the buffer).
  f = lsl_fixture();
  vx_connect('LYX-91E4');
  name = sprintf('Stalled-%d', buffer_s);
  outlet = vx_lsl_open('Name', name, 'SampleRate', 16000, 'Buffer', buffer_s, 'Library', f.liblsl);
  prefix = sprintf('stalled-%d-%d', stopped_s, buffer_s);
  consumer = lsl_start_program('lsl_consumer', {name, prefix});
  lsl_wait_file([consumer '.ready'], 30);
  vx_start();
  read_for(3);
  pid = consumer_pid(consumer);
  before = rss_mb();
  system(sprintf('kill -STOP %d', pid));
  r.rss_mb = before;
  started = tic();
  while toc(started) < stopped_s
    read_for(1);
    r.rss_mb(end + 1) = rss_mb();
  end
  system(sprintf('kill -CONT %d', pid));
  read_for(3);
  r.rss_mb(end + 1) = rss_mb();
  vx_stop();
  vx_lsl_close();
  rows = outlet.channel_count - 6;   % the EEG outlet: without the motion sensors
  waited = tic();
  while system(sprintf('pgrep -f ''lsl_consumer .*%s$'' > /dev/null', prefix)) == 0 && toc(waited) < 30
    pause(0.2);
  end
  handle = fopen([consumer '.samples'], 'r');
  got = fread(handle, [rows + 2, Inf], 'double');
  fclose(handle);
  counter = got(end, :);
  r.missed = max(counter) + 1 - numel(unique(counter));
  r.growth_mb = max(r.rss_mb) - before;
  r.bound_mb = buffer_s * 16000 * (16 + 8 * rows + 48) / 2^20;
  r.before_mb = before;
  vx_close();
end

function read_for(seconds)
  started = tic();
  while toc(started) < seconds
    vx_read(0.1);
  end
end

function pid = consumer_pid(prefix)
  [~, out] = system(sprintf('pgrep -f ''lsl_consumer .*%s$''', prefix));
  pid = str2double(strtok(out));
end

function mb = rss_mb()
  status = fileread(sprintf('/proc/%d/status', getpid()));
  kb = regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once');
  mb = str2double(kb{1}) / 1024;
end

function [block, st] = record_read(st, writer)
% RECORD_READ  One read of the recording's stream, and what it says of the
%   link: a closed connection ends the recording, a lost one is restored
%   (same headset, its rate and channel settings, a new stream) or ends it.
  block = [];
  if isempty(session_record())
    st = record_end(st, 'stopped', [], 'The connection was closed during the recording.');
    return;
  end
  try
    block = vx_read(0);
  catch err
    if isempty(session_record())
      st = record_end(st, 'stopped', [], 'The connection was closed during the recording.');
    elseif strcmp(err.identifier, 'vexora:state:notConnected')
      st = link_lost(st, writer);
    else
      st = record_end(st, 'error', err);
    end
    return;
  end
  st.dropped_chunks = st.dropped_chunks + block.dropped_chunks;
  st.read_nothing = ~block.available;
  if ~block.available
    link = gateway_call('is_connected');
    if ~link.connected
      st = link_lost(st, writer);
    end
  end
end

function st = link_lost(st, writer)
  % A read finds nothing and the link down: everything that arrived before
  % the loss has been read, and the stream's clock fit is final: the events
  % still waiting for a good placement get the one it gives, and it goes
  % with the recording. The link is restored when allowed and time remains.
  st = record_events(st, writer, Inf);
  st = record_keep_fit(st);
  st = record_flush(st, writer, 'now');   % a reconnect may wait up to 30 s a try
  if ~st.options.reconnect
    st = record_end(st, 'link lost', [], 'The link to the headset was lost (reconnecting was turned off).');
    return;
  end
  [ok, message] = restore_link(st, st.duration - toc(st.began));
  if ok
    st.reconnects = st.reconnects + 1;
    st.segment_started = false;
  else
    st = record_end(st, 'link lost', [], message);
  end
end

function [ok, message] = restore_link(st, time_left)
  % The same headset again, its settings as they were, a new stream; with
  % retries growing from 0.25 s to 4 s while the recording has time.
  ok = false;
  message = 'The link to the headset was lost and could not be restored.';
  waits = [0, 0.25, 0.5, 1, 2, 4, 4, 4, 4, 4];
  started = tic;
  s = session_record();
  for k = 1:numel(waits)
    if toc(started) + waits(k) >= time_left
      message = 'The link to the headset was lost and the recording ended before it came back.';
      return;
    end
    pause(waits(k));
    try
      link = gateway_call('connect', struct('device_name', s.device_name));
      if ~link.connected
        continue;
      end
      restore_settings(s);
      gateway_call('start_stream', struct('max_buffer_chunks', st.chunks_asked));
      s.stream = session_stream(s.rate_hz, s.stream.map);   % the settings restored: the same rows
      session_record(s);
      ok = true;
      return;
    catch err
      message = sprintf('The link to the headset was lost and could not be restored: %s', err.message);
    end
  end
end

function restore_settings(s)
  % What a connect resets, set again from the session's record: the rate,
  % the link latency and each electrode's settings (SESSION_CHANNEL_SETTINGS'
  % first rows are what a connect gives, and need no call).
  gateway_call('set_sample_rate', struct('rate_hz', s.rate_hz));
  if ~isempty(s.link_latency_ms)
    gateway_call('set_link_latency', struct('latency_ms', s.link_latency_ms));
  end
  settings = session_channel_settings();
  for n = 1:numel(s.electrodes)
    e = s.electrodes(n);
    id = n - 1;
    if ~e.enabled
      gateway_call('set_channel_enabled', struct('channel_id', id, 'enabled', false));
    end
    if e.gain ~= settings.gains{1, 1}
      gateway_call('set_channel_gain', struct('channel_id', id, 'gain_mode', e.gain));
    end
    polarity = find(strcmpi(e.bias, settings.bias(:, 2)), 1);
    if polarity ~= 1
      gateway_call('set_channel_bias', struct('channel_id', id, 'polarity', settings.bias{polarity, 1}));
    end
  end
end

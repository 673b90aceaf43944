function stream = vx_start(varargin)
% VX_START  Start streaming from the headset.
%   VX_START() starts the stream at the rate last set (250 Hz after a
%   connect) and waits until the headset streams. Read the samples with
%   VX_READ; stop with VX_STOP.
%   VX_START('SampleRate', RATE_HZ) sets the rate first (VX_SET_SAMPLE_RATE).
%   VX_START('BufferChunks', N) lets the gateway hold up to N packets that
%   have not been read yet (default: 10 seconds' worth but at least 256, so
%   25.6 s at 250 Hz with 25-sample packets). Read
%   at least that often, or the oldest packets are dropped: VX_READ reports
%   drops and leaves their gap in the sample times.
%
%   STREAM = VX_START(...) returns a struct with the fields
%     rate           the rate the stream runs at (Hz)
%     channels       the channel map of the stream's rows (VX_CHANNEL_MAP)
%     buffer_chunks  the packets the buffer holds
%
%   Each start begins a new clock: the first sample of the stream is at time
%   0 s, and VX_READ and VX_ANNOTATIONS report times on that clock. A start
%   while a stream runs is refused (below), so a running clock never restarts.
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:state:streaming' while a stream runs (stop it first: a new
%   start would discard what it delivered and was not read);
%   'vexora:sdk:unsupportedDevice' when the headset's firmware streams in a
%   format the SDK does not support; 'vexora:state:notStreaming' when the
%   stream does not start within 10 s; 'vexora:lsl:rateAnnounced' for a
%   'SampleRate' other than the open LSL outlet announces
%   (VX_SET_SAMPLE_RATE); 'vexora:sdk:*' for SDK failures;
%   'vexora:mex:invalidArgument' for a bad option.
%
%   Example:
%     vx_connect();
%     vx_start('SampleRate', 500);
%     pause(2);
%     block = vx_read();
%     vx_stop();
%
%   See also VX_READ, VX_STOP, VX_SET_SAMPLE_RATE, VX_ANNOTATE.

  % name, default, check (the model's rates are vx_set_sample_rate's to check)
  opts = check_options('vx_start', {
    'SampleRate',   [], {'number', 1, Inf}
    'BufferChunks', [], {'count', 1, 2^31 - 1}
  }, varargin);
  s = session_require();
  running = gateway_call('is_streaming');
  if running.streaming
    error('vexora:state:streaming', ['vx_start: a stream is already running; read what it delivered with ' ...
          'vx_read and stop it with vx_stop first (a new start would discard the unread samples).']);
  end
  if ~isempty(opts.SampleRate)
    vx_set_sample_rate(opts.SampleRate);
    s = session_record();
  end
  chunks = opts.BufferChunks;
  if isempty(chunks)
    packet = max(1, s.info.sample_per_packet);
    chunks = max(256, ceil(10 * s.rate_hz / packet));
  end
  started = gateway_call('start_stream', struct('max_buffer_chunks', chunks));
  s.rate_hz = started.sample_frequency_hz;
  s.stream = session_stream(started.sample_frequency_hz, session_map_rows(s));   % each read uses this map
  session_record(s);
  if nargout > 0
    stream = struct('rate', started.sample_frequency_hz, 'channels', s.stream.map, 'buffer_chunks', chunks);
  end
end

function block = vx_read(timeout, varargin)
% VX_READ  Read the samples the stream has delivered, with their times.
%   B = VX_READ() returns every sample delivered since the last read,
%   waiting up to 1 s for the first when none is waiting.
%   B = VX_READ(TIMEOUT) waits up to TIMEOUT seconds instead; VX_READ(0)
%   takes what is waiting and never waits.
%   B = VX_READ(..., 'Duration', T) reads until at least T seconds of
%   samples have arrived (whole packets, so a little more may come) and
%   returns them at once; it returns what it has when no packet comes
%   within TIMEOUT or the stream ends.
%
%   B is a struct with the fields
%     data             channels-by-samples matrix (double); row K is
%                      described by entry K of B.channels: EEG in
%                      microvolts, motion in g and deg/s, last the sample
%                      counter
%     time             1-by-samples times in seconds on the stream's clock:
%                      the stream's first sample is at 0 s and sample k at
%                      k/rate, so times advance by exactly 1/rate and a drop
%                      leaves a gap of the dropped samples' duration, never
%                      a splice
%     sample           1-by-samples positions in the stream, counted from 0
%                      at its first sample (the headset's sample counter);
%                      VX_ANNOTATIONS places annotations on the same numbers
%     channels         the channel map (see VX_CHANNEL_MAP): labels, kinds,
%                      units, electrodes, sites, gains of the rows
%     rate             the stream's rate (Hz)
%     available        true when samples came (logical)
%     dropped_chunks   packets the buffer dropped because they were not read
%                      in time, since the previous read (count)
%     dropped_samples  samples missing from the stream before or between
%                      the samples of this read: the gap in time (count)
%     chunk_sizes      samples in each packet read (1-by-packets)
%     received_at      Unix time (s since 1970-01-01 UTC) each packet read
%                      was received (1-by-packets)
%     start_time       Unix time of the stream's time 0, estimated from the
%                      packets' arrival; annotations are placed on the
%                      stream's clock with it (NaN before any packet)
%   With nothing to read, data is channels-by-0 and time and sample 1-by-0,
%   so blocks can always be joined: [b1.data, b2.data].
%
%   Times come from the headset's sample counter, so they are exact however
%   late the packets arrive. A packet of another shape than the channel map
%   (which the headset's own stream never sends) is returned by itself,
%   with rows named Ch1, Ch2, ..., kind 'unknown', times and positions NaN,
%   and the warning 'vexora:mex:unmappedChunk'.
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:mex:invalidArgument' for bad arguments.
%
%   Example:
%     vx_connect();
%     vx_start('SampleRate', 500);
%     b = vx_read(1, 'Duration', 2);     % two seconds of samples
%     vx_stop();
%     eeg = strcmp(b.channels.kinds, 'EEG');
%     plot(b.time, b.data(eeg, :));
%     xlabel('time (s)'); ylabel('\muV'); legend(b.channels.labels(eeg));
%
%   See also VX_START, VX_STOP, VX_CHANNEL_MAP, VX_ANNOTATIONS.

  % Every read runs this, and in the host each step costs: the usual read
  % (no options, packets of the stream's own shape and rate, waiting or
  % waited for) is checked and stamped in a few steps, on the block made
  % once for the stream (its map and rate); anything else takes the full way.
  if nargin == 0
    timeout = 1;
  elseif nargin > 1 || ~(isnumeric(timeout) && isscalar(timeout) && isreal(timeout) && timeout >= 0 && timeout <= 3600)
    [timeout, varargin] = arguments_of(timeout, varargin);
    if ~isempty(varargin)
      opts = check_options('vx_read', {'Duration', [], {'number', 0, 86400}}, varargin);
      if ~isempty(opts.Duration)
        block = read_duration(double(timeout), opts.Duration);
        return;
      end
    end
  end
  s = session_record();
  if isempty(s)
    s = session_require(true);   % connected by calling vx_core_mex directly
  end
  stream = s.stream;
  if isempty(stream.pending)
    raw = vx_core_mex('read_chunk', struct('timeout_ms', 0));   % first_take, in fewer steps
    meta = raw.meta;
    if ~meta.available && meta.dropped_chunks == 0
      [raw, s] = wait_for_one(s, timeout);
      meta = raw.meta;
    end
    fast = stream.fast;
    if meta.available && ~isempty(fast) && meta.channel_count == fast.rows && ...
       ~isempty(meta.sample_frequency_hz) && meta.sample_frequency_hz == fast.rate
      sample = raw.data(end, :);   % the counter: 0 at the stream's first sample
      if sample(1) > stream.last_index
        % A packet arrives once its last sample is complete; the earliest
        % arrival for its count bounds the Unix time of sample time 0 best.
        % Positions only increase: what lies between the last read's last
        % position and this read's and is not here was lost.
        stream.origin_s = min([stream.origin_s, meta.received_at - (sample(cumsum(meta.chunk_sizes)) + 1) / fast.rate]);
        block = fast.block;
        block.data = raw.data;
        block.time = sample / fast.rate;
        block.sample = sample;
        block.dropped_chunks = meta.dropped_chunks;
        block.dropped_samples = sample(end) - stream.last_index - numel(sample);
        block.chunk_sizes = meta.chunk_sizes;
        block.received_at = meta.received_at;
        block.start_time = stream.origin_s;
        stream.last_index = sample(end);
        s.stream = stream;
        session_record(s);
        events_publish(false);   % an event on a sample goes out once the fit places it
        if fast.traced
          trace_note('read', block);
        end
        return;
      end
    end
  else
    [raw, s] = first_take(s, timeout);
  end
  [block, s] = stamp(raw, s);
  session_record(s);
  events_publish(false);
end

function [timeout, options] = arguments_of(timeout, options)
  % An empty TIMEOUT is the default; one that is no number of seconds is
  % refused, unless it is the first option's name.
  if isempty(timeout)
    timeout = 1;
    return;
  elseif isnumeric(timeout) && isscalar(timeout) && isreal(timeout) && timeout >= 0 && timeout <= 3600
    return;
  end
  if ~(ischar(timeout) || isa(timeout, 'string'))
    check_value('vx_read', 'TIMEOUT', timeout, 'number', 0, 3600);   % refuses it
  end
  options = [{timeout}, options];   % options only
  timeout = 1;
end

function block = read_duration(timeout, duration)
  % Reads until DURATION seconds of samples came, as one block.
  s = session_record();
  if isempty(s)
    s = session_require(true);
  end
  target = ceil(duration * s.stream.rate_hz);
  pieces = {};
  collected = 0;
  rows = NaN;
  quiet = tic;
  taken = false;
  while collected < target
    if taken
      [raw, s] = take(s, min(timeout, 0.2));
    else
      [raw, s] = first_take(s, min(timeout, 0.2));
      taken = true;
    end
    if raw.meta.available && collected > 0 && raw.meta.channel_count ~= rows
      s.stream.pending = raw;   % another shape: the next read returns it
      break;
    end
    if raw.meta.available || raw.meta.dropped_chunks > 0
      [piece, s] = stamp(raw, s);
      pieces{end + 1} = piece; %#ok<AGROW>
    end
    if raw.meta.available
      collected = collected + raw.meta.sample_count;
      rows = raw.meta.channel_count;
      quiet = tic;
      if strcmp(piece.channels.kinds{end}, 'unknown')
        break;   % an unmapped packet comes by itself
      end
    elseif toc(quiet) >= timeout || ~is_streaming()
      break;
    end
  end
  session_record(s);
  if isempty(pieces)
    [block, s] = stamp(empty_raw(), s); %#ok<ASGLU>
  else
    block = join_pieces(pieces);
  end
end

function [raw, s] = first_take(s, timeout)
  % A read's first gateway call: what is waiting, taken at once. Only when
  % nothing is does the read ask whether a link is still there (a lost
  % link's last packets are read like any) before it waits.
  [raw, s] = take(s, 0);
  if ~raw.meta.available && raw.meta.dropped_chunks == 0
    [raw, s] = wait_for_one(s, timeout);
  end
end

function [raw, s] = wait_for_one(s, timeout)
  % Nothing was waiting: a read with no link and nothing it left is refused.
  session_require(true);
  raw = vx_core_mex('read_chunk', struct('timeout_ms', round(double(timeout) * 1000)));
end

function [raw, s] = take(s, timeout)
  % The next gateway read: a packet kept back by the previous read first.
  if ~isempty(s.stream.pending)
    raw = s.stream.pending;
    s.stream.pending = [];
    return;
  end
  raw = vx_core_mex('read_chunk', struct('timeout_ms', round(timeout * 1000)));
end

function [b, s] = stamp(raw, s)
  % One gateway read with its channel map and times; the stream clock moves
  % on. The block is built once, from what the read holds.
  meta = raw.meta;
  stream = s.stream;
  if isempty(stream.map)
    [~, s] = session_stream_map(s);
    stream = s.stream;
  end
  if meta.available && meta.channel_count == numel(stream.map.labels) && meta.sample_frequency_hz >= 1
    % The usual read, in as few steps as it takes.
    sample = raw.data(end, :);   % the counter: 0 at the stream's first sample
    if sample(1) <= stream.last_index
      warning('vexora:mex:newStream', ['vx_read: the sample counter started again; a new stream ' ...
              'began without vx_start, and its clock starts again at 0 s.']);
      stream = session_stream(meta.sample_frequency_hz, stream.map);
    end
    % A packet arrives once its last sample is complete; the earliest arrival
    % for its count bounds the Unix time of sample time 0 best. Positions
    % only increase: what lies between the last read's last position and
    % this read's and is not here was lost.
    stream.origin_s = min([stream.origin_s, meta.received_at - (sample(cumsum(meta.chunk_sizes)) + 1) / ...
                           meta.sample_frequency_hz]);
    b = struct('data', raw.data, 'time', sample / meta.sample_frequency_hz, 'sample', sample, ...
               'channels', stream.map, 'rate', meta.sample_frequency_hz, 'available', true, ...
               'dropped_chunks', meta.dropped_chunks, 'dropped_samples', sample(end) - stream.last_index - numel(sample), ...
               'chunk_sizes', meta.chunk_sizes, 'received_at', meta.received_at, 'start_time', stream.origin_s);
    stream.last_index = sample(end);
    if stream.rate_hz ~= meta.sample_frequency_hz || isempty(stream.fast)
      stream.rate_hz = meta.sample_frequency_hz;
      stream.fast = stream_block(b);
    end
    s.stream = stream;
    trace_note('read', b);   % a rehearsal's trace (VX_REHEARSE); nothing otherwise
    return;
  end
  map = stream.map;
  if meta.available && meta.channel_count == numel(map.labels) && stream.rate_hz >= 1
    raw.meta.sample_frequency_hz = stream.rate_hz;   % a packet without its rate: the stream's
    [b, s] = stamp(raw, s);
    return;
  end
  rate = meta.sample_frequency_hz;
  if isempty(rate) || rate < 1
    rate = stream.rate_hz;
  elseif rate ~= stream.rate_hz
    stream.rate_hz = rate;
    stream.fast = [];   % made again for the new rate
  end
  rows = numel(map.labels);
  if ~meta.available
    data = zeros(rows, 0);
    time = zeros(1, 0);
    sample = time;
    sizes = time;
    received = time;
  else
    warning('vexora:mex:unmappedChunk', ['vx_read: a packet of %d rows does not fit the channel map ' ...
            '(%d rows); its rows are unnamed and its samples have no time.'], meta.channel_count, rows);
    map = unmapped_rows(meta.channel_count);
    data = raw.data;
    time = NaN(1, meta.sample_count);
    sample = time;
    sizes = meta.chunk_sizes;
    received = meta.received_at;
  end
  s.stream = stream;
  start = stream.origin_s;
  if ~isfinite(start)
    start = NaN;
  end
  b = struct('data', data, 'time', time, 'sample', sample, 'channels', map, 'rate', rate, ...
             'available', meta.available, 'dropped_chunks', meta.dropped_chunks, ...
             'dropped_samples', 0, 'chunk_sizes', sizes, 'received_at', received, ...
             'start_time', start);
  trace_note('read', b);
end

function fast = stream_block(b)
  % What the usual read of a stream needs, made once for its map and rate:
  % the block with the fields every read of it shares (the others, which
  % every read fills, hold nothing, so no read's samples are kept with the
  % stream), its rows and rate, and whether a rehearsal traces its reads.
  for name = {'data', 'time', 'sample', 'dropped_chunks', 'dropped_samples', 'chunk_sizes', 'received_at', 'start_time'}
    b.(name{1}) = [];
  end
  % A rehearsal traces every read (TRACE_NOTE); asked once, not per read.
  fast = struct('block', b, 'rows', numel(b.channels.labels), 'rate', b.rate, ...
                'traced', ~isempty(getenv('VX_REHEARSE_TRACE')));
end

function b = join_pieces(pieces)
  b = pieces{end};
  for k = 1:numel(pieces)
    if pieces{k}.available
      b.channels = pieces{k}.channels;
      break;
    end
  end
  all = [pieces{:}];
  b.data = [all.data];
  b.time = [all.time];
  b.sample = [all.sample];
  b.available = any([all.available]);
  b.dropped_chunks = sum([all.dropped_chunks]);
  b.dropped_samples = sum([all.dropped_samples]);
  b.chunk_sizes = [all.chunk_sizes];
  b.received_at = [all.received_at];
end

function raw = empty_raw()
  meta = struct('available', false, 'channel_count', 0, 'chunk_count', 0, 'chunk_sizes', [], ...
                'dropped_chunks', 0, 'received_at', [], 'sample_count', 0, 'sample_frequency_hz', []);
  raw = struct('data', [], 'meta', meta);
end

function tf = is_streaming()
  answer = gateway_call('is_streaming');
  tf = answer.streaming;
end

function map = unmapped_rows(count)
  % A channel map for data of a shape the device map does not fit.
  % MAP = UNMAPPED_ROWS(COUNT) names COUNT rows Ch1, Ch2, ... with kind
  % 'unknown', no unit and no known full scale (NaN), in the fields of
  % SESSION_MAP_ROWS.
  map = struct('labels', {arrayfun(@(k) sprintf('Ch%d', k), 1:count, 'UniformOutput', false)}, ...
               'kinds', {repmat({'unknown'}, 1, count)}, 'units', {repmat({''}, 1, count)}, ...
               'electrodes', NaN(1, count), 'sites', {repmat({''}, 1, count)}, 'gains', ones(1, count), 'full_scale', NaN(1, count));
end

function recording = vx_record(duration, varargin)
%VX_RECORD  Record from the connected headset, written to disk as it happens.
%   RECORDING = VX_RECORD(DURATION, 'File', NAME) streams from the connected
%   headset for DURATION seconds into the EDF+ (.edf) or BDF+ (.bdf) file
%   NAME while it runs: the header first, data records as they fill, every
%   record on disk within a second. Whatever ends the recording (a lost link,
%   an error in your 'OnBlock' function, Ctrl-C, a full disk, a crash), the
%   file holds every sample up to its last flush (after a crash run
%   VX_REPAIR(NAME) once if a reader refuses it). Memory stays constant
%   however long it runs: RECORDING then holds everything but the samples
%   (its data, time and sample are empty) unless 'KeepData' is true.
%
%   RECORDING = VX_RECORD(DURATION) records into memory only: RECORDING holds
%   the samples (save them with VX_SAVE). Memory grows with the duration,
%   about 8 bytes per channel and sample.
%
%   RECORDING = VX_RECORD(Inf, 'OnBlock', F, ...) records until F asks to stop.
%
%   A recording of DURATION seconds at RATE Hz holds the stream positions 0
%   to round(DURATION * RATE) - 1: exactly that many samples when nothing is
%   lost. It starts the stream itself (refused while one runs) and stops it
%   when it ends, also when it fails or is interrupted.
%
%   Options (name-value pairs, names in any letter case):
%     'File'         the .edf or .bdf file to write as the recording runs
%                    (default '': none)
%     'Overwrite'    true replaces an existing 'File'; false (default)
%                    refuses it with 'vexora:file:exists' before anything
%                    starts
%     'KeepData'     true keeps the samples in RECORDING also when a 'File'
%                    is named (default false; always true without a file)
%     'Annotations'  N-by-2 cell array {TIME_S, TEXT; ...}: events placed at
%                    exactly TIME_S seconds of the recording (0 <= TIME_S <
%                    DURATION; non-empty UTF-8 texts); default {}
%     'OnBlock'      function F(BLOCK, ELAPSED_S) (or F(BLOCK), or F()),
%                    called after every read with the block read (as VX_READ
%                    returns it, its sample and time on the recording's
%                    clock) and the seconds since the start. It may return
%                    nothing or [] (nothing to do), a text or a cell array
%                    of texts (annotated at once), or logical true (stop).
%                    An error it raises never ends the recording: the first
%                    is shown as a warning with its identifier, all are
%                    counted in RECORDING.callback_errors
%     'Reconnect'    true (default): a lost link is restored (same headset,
%                    its rate and channel settings, a new stream) with
%                    retries for as long as the duration lasts; the time
%                    without samples is written as a marked gap of the
%                    length the host's clock measured. false ends the
%                    recording with reason 'link lost'
%     'Progress'     true (default) shows elapsed and remaining time,
%                    samples, chunks, drops and battery on one line updated
%                    in place; false prints nothing
%     'BufferChunks' packets the gateway may hold between reads (default: 10
%                    seconds' worth, at least 1024, so a slow 'OnBlock'
%                    function loses nothing)
%     'ReadTimeout'  seconds between two reads (default 0.1; at most 1)
%     'Markers'      the name of a marker stream on the Lab Streaming Layer (a
%                    stimulus program's, on this machine or another), or a
%                    cell of VX_LSL_SUBSCRIBE's options ({'Type', 'Markers'}):
%                    subscribed before the stream starts, each marker it
%                    sends becomes an event at its own time, mapped from the
%                    sender's clock onto the stream's by LSL's clock
%                    correction and the clock fit (default {}: none)
%     'PatientId', 'PatientName', 'RecordingId', 'Technician'  identification
%                    texts of the file (see VX_SAVE)
%
%   RECORDING fields:
%     data         channels-by-samples double in the channels' units (kept
%                  samples only; channels-by-0 when not kept)
%     time         1-by-N seconds on the recording's clock (sample / rate)
%     sample       1-by-N positions on the recording's clock, from 0: where
%                  samples were lost, or a link was down, positions jump
%     rate         sample rate, Hz
%     channels     the channel map (labels, kinds, units, electrodes, ...)
%     annotations  events placed during the recording, in order of onset:
%                  onset (s), sample, text, uncertainty_s and well_placed
%                  (see VX_ANNOTATIONS); before a lost link and after it
%                  alike. A scheduled row sits on exactly its sample; an
%                  event placed by its time (VX_ANNOTATE from 'OnBlock', a
%                  text it returns) is placed by the stream's clock fit,
%                  and written to the file once the fit places it within
%                  1 ms, has seen 10 s of packets, or the stream ends
%     clock_fit    each stream's clock fit as it ended (VX_CLOCK_FIT's
%                  fields, and onset: the recording's time of the stream's
%                  sample 0), one per stream (more after reconnects); the
%                  file holds each as a text "Clock fit: drift ... ppm,
%                  residual ... ms, N packets over T s, link latency ... ms
%                  (model)" at that onset, which VX_LOAD reads back
%     start_time   Unix time of position 0 (s since 1970-01-01 UTC)
%     device       name, model, serial_number, firmware_version, info,
%                  features
%     drops        chunks and samples lost while streaming, and
%                  discarded_at_stop (packets the final stop discarded,
%                  past the end of the recording)
%     duration     seconds the recording spans ((last position + 1) / rate)
%     samples      samples received into the recording (kept or not)
%     ended        why it ended: reason 'duration', 'stopped' (the 'OnBlock'
%                  function asked, or the connection was closed from it),
%                  'link lost', 'file error' or 'error'; message; identifier
%                  of the error that ended it ('' for none); stop_error (the
%                  message of a failing final stop, '' when it stopped)
%     gaps         the link's outages: onset (s) and duration (s) of each
%     reconnects   how many times the link was restored
%     odd_packets  packets of another shape than the channel map, left out
%     callback_errors  count, identifier and message (of the first) of the
%                  errors the 'OnBlock' function raised, or of its answers
%                  the recorder could not use ('vexora:record:badAnswer')
%     refused_annotations  events the headset refused to log (they are in
%                  the recording and the file all the same)
%     lsl_markers  markers received through 'Markers' (in annotations)
%     file         the file written ('' for none) and file_info, as
%                  VX_SAVE's INFO describes it ([] for none)
%   On Ctrl-C the file is closed valid and the stream stopped; no RECORDING
%   is returned.
%
%   Errors (all before the stream starts): 'vexora:mex:invalidArgument' for
%   a bad argument or option, 'vexora:state:notConnected' without a
%   connected device, 'vexora:state:streaming' while a stream runs,
%   'vexora:file:exists' for an existing 'File' without 'Overwrite',
%   'vexora:file:openFailed' when the file cannot be created; errors of the
%   gateway and the device starting the stream pass unchanged.
%
%   Example:
%     vx_connect();
%     vx_set_sample_rate(500);
%     rec = vx_record(600, 'File', 'session.bdf', ...
%                     'Annotations', {60, 'eyes closed'; 120, 'eyes open'});
%     disp(rec.ended.reason);
%     back = vx_load('session.bdf');
%
%   See also VX_CONNECT, VX_START, VX_READ, VX_SAVE, VX_LOAD, VX_REPAIR,
%   VX_PLOT_RECORDING.

  options = parse_options(duration, varargin{:});
  s = vx_require_session();
  running = vx_core_mex('is_streaming');
  if running.streaming
    error('vexora:state:streaming', ['vx_record: a stream is already running; read it with vx_read and ' ...
          'stop it with vx_stop first.']);
  end
  device = vx_device_info();
  device.name = s.device_name;
  map = vx_channel_map();
  rate = s.rate_hz;
  target = round(duration * rate);   % positions 0 .. target - 1; Inf without an end
  count = numel(map.labels);

  subscribed = ~isempty(options.markers);
  if subscribed
    vx_lsl_subscribe(options.markers{:});   % found before anything is written
  end
  writer = [];
  if ~isempty(options.file)
    try
      writer = edf_stream_open(options.file, writer_plan(options, map, rate, device, target));
    catch err
      unsubscribe(subscribed);
      rethrow(err);
    end
  end
  quiet = warning('off', 'vexora:mex:unmappedChunk');
  cleanup = onCleanup(@() abandon(writer, quiet, subscribed));
  store = vx_event_store('list');
  st = new_state(rate, numel(store.text), options, duration);

  if isempty(options.buffer_chunks)
    options.buffer_chunks = max(1024, ceil(10 * rate / max(1, s.info.sample_per_packet)));
  end
  try
    started = vx_start('BufferChunks', options.buffer_chunks);
  catch err
    % Nothing was recorded: the file just made goes again, so that the same
    % name can be used once the headset streams.
    abandon(writer, quiet, subscribed);
    if ~isempty(writer) && exist(options.file, 'file')
      delete(options.file);
    end
    rethrow(err);
  end
  s = vx_session();
  st.chunks_asked = started.buffer_chunks;

  keep = options.keep_data;
  kept_data = zeros(count, 0);
  kept_sample = zeros(1, 0);
  kept = 0;
  began = tic;
  st.began = began;
  shown = 0;
  shown_at = tic;
  battery = battery_level();
  battery_checked = tic;

  while isempty(st.ended)
    wait = st.next_read - toc(began);
    if wait > 0
      pause(wait);
    end
    st.next_read = toc(began) + options.period;
    [block, st] = read_block(st, writer);
    if ~isempty(st.ended)
      break;
    end
    if subscribed
      st = take_markers(st);
    end
    if block.available
      [block, st] = place_block(block, st, writer, target);
      if ~isempty(block.sample) && keep
        n = numel(block.sample);
        if kept + n > size(kept_data, 2)   % capacity doubles: appending stays flat in cost
          grown = max(2 * size(kept_data, 2), kept + n);
          kept_data(:, grown) = 0;
          kept_sample(grown) = 0;
        end
        kept_data(:, kept + 1:kept + n) = block.data;
        kept_sample(kept + 1:kept + n) = block.sample;
        kept = kept + n;
      end
    end
    st = place_events(st, writer, toc(began));
    if ~isempty(st.ended)
      break;
    end
    if ~isempty(options.on_block) && block.available
      st = call_block_function(options, block, toc(began), st);
      st = place_events(st, writer, toc(began));
    end
    st = check_end(st, duration, target, toc(began), options);
    if toc(battery_checked) >= 1 && isempty(st.ended)
      battery = battery_level();
      battery_checked = tic;
    end
    if toc(shown_at) >= 0.25
      shown = show_progress(shown, progress_text(toc(began), duration, st, battery), options.progress);
      shown_at = tic;
    end
  end

  if subscribed
    st = take_markers(st);
  end
  st = stop_stream(st);
  st = place_events(st, writer, Inf);
  st = keep_fit(st);
  st = write_fits(st, writer);
  file_info = [];
  if ~isempty(writer)
    try
      file_info = edf_stream_close(writer);
    catch err
      st = end_with(st, 'file error', err);
    end
  end
  clear cleanup;
  show_progress(shown, progress_text(toc(began), duration, st, battery), options.progress);
  if options.progress
    fprintf('\n');
  end
  recording = assemble(kept_data(:, 1:kept), kept_sample(1:kept), st, map, rate, device, options, file_info);
end

function options = parse_options(duration, varargin)
  if ~isnumeric(duration) || ~isscalar(duration) || ~isreal(duration) || isnan(duration) || duration <= 0
    vx_misuse('vx_record', 'DURATION must be a positive number of seconds (Inf to record until stopped).');
  end
  duration = double(duration);
  % name, default, check ('File' is checked with 'Overwrite' below)
  r = vx_options('vx_record', {
    'File',         '',    {'text'}
    'Overwrite',    false, {'flag'}
    'KeepData',     [],    {'flag'}
    'Annotations',  {},    @(v) schedule(v, duration)
    'OnBlock',      [],    {'handle', 2}
    'Reconnect',    true,  {'flag'}
    'Progress',     true,  {'flag'}
    'BufferChunks', [],    {'count', 1, 2^31 - 1}
    'ReadTimeout',  0.1,   {'number', 0, 1}
    'PatientId',    '',    @(v) ascii_text('PatientId', v)
    'PatientName',  '',    @(v) ascii_text('PatientName', v)
    'RecordingId',  '',    @(v) ascii_text('RecordingId', v)
    'Technician',   '',    @(v) ascii_text('Technician', v)
    'Markers',      {},    @marker_source
  }, varargin);
  options = struct();
  options.overwrite = r.Overwrite;
  options.file = '';
  if ~isempty(r.File)
    options.file = record_file(r.File, options.overwrite);
  end
  options.keep_data = isempty(options.file) || (~isempty(r.KeepData) && r.KeepData);
  options.reconnect = r.Reconnect;
  options.progress = r.Progress;
  options.buffer_chunks = r.BufferChunks;
  options.period = r.ReadTimeout;
  options.on_block = r.OnBlock;
  if isinf(duration) && isempty(options.on_block)
    vx_misuse('vx_record', 'a recording without an end needs an ''OnBlock'' function that stops it.');
  end
  if isempty(r.Annotations)
    r.Annotations = schedule({}, duration);
  end
  options.schedule = r.Annotations;
  options.markers = r.Markers;
  options.ids = struct('patient_id', r.PatientId, 'patient_name', r.PatientName, ...
                       'recording_id', r.RecordingId, 'technician', r.Technician);
end

function value = marker_source(value)
  % 'Markers': the name of an LSL marker stream, or the options of
  % vx_lsl_subscribe in a cell ({'Type', 'Markers', 'Timeout', 10}).
  if ischar(value) || isa(value, 'string')
    value = {'Name', vx_check('vx_record', 'Markers', value, 'text')};
  elseif ~iscell(value) || ~isrow(value) && ~isempty(value)
    vx_misuse('vx_record', 'Markers must be the name of an LSL marker stream or a cell of vx_lsl_subscribe options.');
  end
end

function value = ascii_text(name, value)
  value = vx_check('vx_record', name, value, 'text');
  if any(double(value) < 32 | double(value) > 126)
    vx_misuse('vx_record', '%s must be printable ASCII.', name);
  end
end

function name = record_file(name, overwrite)
  [folder, ~, extension] = fileparts(name);
  if ~any(strcmpi(extension, {'.edf', '.bdf'}))
    vx_misuse('vx_record', ['File must end in .edf or .bdf ("%s"); record ' ...
              'into memory and use vx_save for other formats.'], name);
  end
  if ~isempty(folder) && ~exist(folder, 'dir')
    error('vexora:file:openFailed', 'vx_record: the folder of "%s" does not exist.', name);
  end
  if exist(name, 'file') && ~overwrite
    error('vexora:file:exists', 'vx_record: "%s" exists; give ''Overwrite'', true to replace it.', name);
  end
end

function rows = schedule(given, duration)
  % The 'Annotations' rows, checked whole before anything starts, by time.
  if ~iscell(given) || (~isempty(given) && size(given, 2) ~= 2)
    vx_misuse('vx_record', 'Annotations must be an N-by-2 cell array {TIME_S, TEXT}.');
  end
  n = size(given, 1);
  times = zeros(1, n);
  texts = cell(1, n);
  for k = 1:n
    t = given{k, 1};
    if ~isnumeric(t) || ~isscalar(t) || ~isreal(t) || ~isfinite(t) || t < 0 || t >= duration
      vx_misuse('vx_record', ['Annotations must have in row %d a time that is a finite ' ...
                'number of seconds from 0 up to, not including, the duration.'], k);
    end
    text = given{k, 2};
    if isa(text, 'string') && isscalar(text)
      text = char(text);
    end
    if ~ischar(text) || ~isrow(text)
      vx_misuse('vx_record', 'Annotations must have in row %d a text.', k);
    end
    vx_check_utf8('vx_record', sprintf('the text of ''Annotations'' row %d', k), text);
    if utf8_bytes(text) > file_text_bytes()
      vx_misuse('vx_record', 'Annotations must have in row %d a text of at most %d bytes of UTF-8.', k, ...
                file_text_bytes());
    end
    times(k) = double(t);
    texts{k} = text;
  end
  [times, order] = sort(times);
  rows = struct('time', times, 'text', {texts(order)}, 'next', 1);
end

function plan = writer_plan(options, map, rate, device, target)
  plan = struct();
  [~, ~, extension] = fileparts(options.file);
  plan.format = upper(extension(2:end));
  plan.rate = rate;
  plan.channels = map;
  plan.start_time = NaN;
  plan.device = struct('name', device.name, 'model', device.info.device_model.name, ...
                       'serial_number', double(device.info.serial_number), ...
                       'firmware_version', device.info.firmware_version.text);
  plan.ids = options.ids;
  plan.samples_hint = target;
  plan.overwrite = options.overwrite;
end

function st = new_state(rate, events_seen, options, duration)
  st = struct('rate', rate, 'duration', duration, 'offset', 0, 'origin', NaN, 'last_position', -1, 'segment_started', false, ...
              'gap_pending', false, 'events_seen', events_seen, 'notes_onset', zeros(1, 0), ...
              'notes_text', {cell(1, 0)}, 'unwritten', zeros(1, 0), 'schedule', options.schedule, ...
              'samples', 0, 'chunks', 0, 'dropped_chunks', 0, 'dropped_samples', 0, 'odd_packets', 0, ...
              'discarded_at_stop', 0, 'gaps_onset', zeros(1, 0), 'gaps_duration', zeros(1, 0), ...
              'reconnects', 0, 'callback_errors', 0, 'callback_identifier', '', 'callback_message', '', ...
              'block_outputs', true, 'refused', 0, 'stop_asked', false, 'ended', [], 'stop_error', '', ...
              'next_read', 0, 'began', [], 'chunks_asked', options.buffer_chunks, 'options', options, ...
              'notes_uncertainty', zeros(1, 0), 'waiting_events', zeros(1, 0), 'fits', [], 'markers', 0);
end

function [block, st] = read_block(st, writer)
  % One read, and what it says of the link: a closed connection ends the
  % recording, a lost one is restored (or ends it).
  block = [];
  if isempty(vx_session())
    st = end_with(st, 'stopped', [], 'The connection was closed during the recording.');
    return;
  end
  try
    block = vx_read(0);
  catch err
    if isempty(vx_session())
      st = end_with(st, 'stopped', [], 'The connection was closed during the recording.');
    elseif strcmp(err.identifier, 'vexora:state:notConnected')
      st = link_lost(st, writer);
    else
      st = end_with(st, 'error', err);
    end
    return;
  end
  st.dropped_chunks = st.dropped_chunks + block.dropped_chunks;
  if ~block.available
    link = vx_core_mex('is_connected');
    if ~link.connected
      st = link_lost(st, writer);
    end
  end
end

function [block, st] = place_block(block, st, writer, target)
  % The block on the recording's clock, into the file.
  if strcmp(block.channels.kinds{end}, 'unknown')
    st.odd_packets = st.odd_packets + numel(block.chunk_sizes);
    block.sample = zeros(1, 0);
    return;
  end
  if ~st.segment_started
    st = begin_segment(st, block.start_time, writer);
    if ~isempty(st.ended)
      block.sample = zeros(1, 0);
      return;
    end
  elseif st.offset == 0 && isfinite(block.start_time) && ~isempty(writer) && block.start_time ~= st.origin
    edf_stream_set_start(writer, block.start_time);   % the origin's estimate improves as packets arrive
  end
  if st.offset == 0
    st.origin = block.start_time;
  end
  st.dropped_samples = st.dropped_samples + block.dropped_samples;
  position = st.offset + block.sample;
  inside = position < target;
  if ~all(inside)   % past the end: the block keeps only the recording's samples
    position = position(inside);
    block.data = block.data(:, inside);
    starts = cumsum(block.chunk_sizes) - block.chunk_sizes;
    whole = starts < numel(position);
    block.chunk_sizes = min(block.chunk_sizes(whole), numel(position) - starts(whole));
    block.received_at = block.received_at(whole);
  end
  block.sample = position;
  block.time = position / st.rate;
  if isempty(position)
    return;
  end
  if ~isempty(writer)
    try
      edf_stream_append(writer, block.data, position);
    catch err
      st = end_with(st, 'file error', err);
    end
  end
  st.last_position = position(end);
  st.samples = st.samples + numel(position);
  st.chunks = st.chunks + numel(block.chunk_sizes);
end

function st = begin_segment(st, origin, writer)
  % The first block of the stream, or of a stream restarted after a lost
  % link: after one, the positions go on from where the host's clock says
  % the new stream's first sample lies, the time between written as a gap.
  st.segment_started = true;
  if st.last_position < 0
    st.origin = origin;
    if ~isempty(writer) && isfinite(origin)
      edf_stream_set_start(writer, origin);
    end
    return;
  end
  next = st.last_position + 1;
  offset = max(next, st.offset + round((origin - st.origin) * st.rate));
  gap = offset - next;
  st.offset = offset;
  st.origin = origin;
  if gap > 0
    st.gaps_onset(end + 1) = next / st.rate;
    st.gaps_duration(end + 1) = gap / st.rate;
    if ~isempty(writer)
      try
        edf_stream_gap(writer, gap, sprintf('BAD reconnect gap: %.3f s', gap / st.rate));
      catch err
        st = end_with(st, 'file error', err);
      end
    end
  end
end

function st = link_lost(st, writer)
  % A read finds nothing and the link down: everything that arrived before
  % the loss has been read, and the stream's clock fit is final: the events
  % still waiting for a good placement get the one it gives, and it goes
  % with the recording. The link is restored when allowed and time remains.
  st = place_events(st, writer, Inf);
  st = keep_fit(st);
  if ~st.options.reconnect
    st = end_with(st, 'link lost', [], 'The link to the headset was lost (reconnecting was turned off).');
    return;
  end
  [ok, message] = restore_link(st, st.duration - toc(st.began));
  if ok
    st.reconnects = st.reconnects + 1;
    st.segment_started = false;
  else
    st = end_with(st, 'link lost', [], message);
  end
end

function [ok, message] = restore_link(st, time_left)
  % The same headset again, its settings as they were, a new stream; with
  % retries growing from 0.25 s to 4 s while the recording has time.
  ok = false;
  message = 'The link to the headset was lost and could not be restored.';
  waits = [0, 0.25, 0.5, 1, 2, 4, 4, 4, 4, 4];
  started = tic;
  s = vx_session();
  for k = 1:numel(waits)
    if toc(started) + waits(k) >= time_left
      message = 'The link to the headset was lost and the recording ended before it came back.';
      return;
    end
    pause(waits(k));
    try
      link = vx_core_mex('connect', struct('device_name', s.device_name));
      if ~link.connected
        continue;
      end
      restore_settings(s);
      vx_core_mex('start_stream', struct('max_buffer_chunks', st.chunks_asked));
      s.stream = vx_new_stream(s.rate_hz, s.stream.map);   % the settings restored: the same rows
      vx_session(s);
      ok = true;
      return;
    catch err
      message = sprintf('The link to the headset was lost and could not be restored: %s', err.message);
    end
  end
end

function restore_settings(s)
  vx_core_mex('set_sample_rate', struct('rate_hz', s.rate_hz));
  if ~isempty(s.link_latency_ms)
    vx_core_mex('set_link_latency', struct('latency_ms', s.link_latency_ms));
  end
  polarities = {'NONE', 'BOTH', 'POSITIVE', 'NEGATIVE'};
  for n = 1:numel(s.electrodes)
    e = s.electrodes(n);
    id = n - 1;
    if ~e.enabled
      vx_core_mex('set_channel_enabled', struct('channel_id', id, 'enabled', false));
    end
    if e.gain ~= 1
      vx_core_mex('set_channel_gain', struct('channel_id', id, 'gain_mode', e.gain));
    end
    if ~strcmpi(e.bias, 'NONE')
      vx_core_mex('set_channel_bias', struct('channel_id', id, 'polarity', find(strcmpi(e.bias, polarities)) - 1));
    end
  end
end

function st = place_events(st, writer, elapsed)
  % Scheduled rows that are due, on exactly their sample; then every event
  % the store gained (from the rows, the 'OnBlock' function, or vx_annotate
  % called from it), on the recording's clock and into the file. An event
  % placed by its time waits until the clock fit places it within 1 ms, or
  % the fit has seen 10 s of packets, or the stream ends (ELAPSED Inf).
  span = (st.last_position + 1) / st.rate;
  rows = st.schedule;
  while rows.next <= numel(rows.time) && st.last_position >= 0 && ...
        (span > rows.time(rows.next) || (isfinite(elapsed) && elapsed >= rows.time(rows.next) + 1))
    st = log_event(st, rows.text{rows.next}, NaN, round(rows.time(rows.next) * st.rate) - st.offset);
    rows.next = rows.next + 1;
  end
  st.schedule = rows;
  store = vx_event_store('list');
  waiting = [st.waiting_events, st.events_seen + 1:numel(store.text)];
  st.events_seen = numel(store.text);
  st.waiting_events = waiting;
  if isempty(waiting) || ~isfinite(st.origin)
    return;   % placed once the stream's clock is known
  end
  fit = vx_clock_fit();   % read when events are placed, not on every read
  final = ~isfinite(elapsed) || (fit.valid && fit.span_s >= 10);
  st.waiting_events = zeros(1, 0);
  for k = waiting
    [position, uncertainty] = recording_position(st, store, k, fit);
    if ~(uncertainty <= 1e-3) && ~final
      st.waiting_events(end + 1) = k;
      continue;
    end
    onset = max(0, position / st.rate);
    if position < 0   % before the recording began: at its start, and off by that much
      uncertainty = max(uncertainty, -position / st.rate);
    end
    st.notes_onset(end + 1) = onset;
    st.notes_text{end + 1} = store.text{k};
    st.notes_uncertainty(end + 1) = uncertainty;
    if ~isempty(writer) && ~file_failed(st)
      try
        edf_stream_annotate(writer, onset, NaN, file_text(store.text{k}));
      catch err
        st = end_with(st, 'file error', err);
      end
    end
  end
end

function [position, uncertainty] = recording_position(st, store, k, fit)
  % Event K of the store on the recording's positions (fractional), and
  % how far it may be off: a sample is exact; a time goes through the fit,
  % or without one through the arrival-based origin.
  if isfinite(store.sample(k))
    position = st.offset + store.sample(k);
    uncertainty = 0;
    return;
  end
  t = store.clock_time(k);
  if fit.valid
    if isnan(t)
      t = store.unix_time(k) - fit.unix_offset_s;
    end
    [sample, uncertainty] = vx_fit_place(fit, t);
    position = st.offset + sample;
  else
    position = st.offset + (store.unix_time(k) - st.origin) * st.rate;
    uncertainty = NaN;
  end
end

function st = keep_fit(st)
  % The stream's clock fit as it ended, with the recording's time of the
  % stream's sample 0 (onset).
  try
    fit = vx_clock_fit();
  catch
    return;
  end
  if ~fit.valid
    return;
  end
  fit.onset = st.offset / st.rate;
  if isempty(st.fits)
    st.fits = fit;
  else
    st.fits(end + 1) = fit;
  end
end

function st = write_fits(st, writer)
  % Each stream's clock fit as a text at the start of its segment, so that
  % an analysis of the file can see how well its events were placed.
  if isempty(writer) || file_failed(st)
    return;
  end
  for n = 1:numel(st.fits)
    try
      edf_stream_annotate(writer, st.fits(n).onset, NaN, edf_marks('clock', st.fits(n)));
    catch err
      st = end_with(st, 'file error', err);
      return;
    end
  end
end

function tf = file_failed(st)
  % After a file error nothing more is written; any other end still lets
  % the events of the recording into its file.
  tf = ~isempty(st.ended) && strcmp(st.ended.reason, 'file error');
end

function n = file_text_bytes()
  % The longest annotation text the file writer takes (its default).
  n = 256;
end

function n = utf8_bytes(text)
  if exist('OCTAVE_VERSION', 'builtin')
    n = numel(text);   % Octave holds texts as UTF-8 bytes
  else
    n = numel(unicode2native(text, 'UTF-8'));
  end
end

function text = file_text(text)
  % An event placed while recording (vx_annotate from the 'OnBlock'
  % function, say) longer than a file's annotation can hold is shortened in
  % the file, at a character's boundary and marked with '...'; the recording
  % keeps it whole.
  limit = file_text_bytes() - 3;
  if utf8_bytes(text) <= file_text_bytes()
    return;
  end
  while utf8_bytes(text) > limit
    text = text(1:end - 1);
  end
  if exist('OCTAVE_VERSION', 'builtin')   % bytes: the last character may be cut
    b = double(text);
    lead = numel(b);
    while lead > 1 && b(lead) >= 128 && b(lead) < 192
      lead = lead - 1;
    end
    if b(lead) >= 192 && numel(b) - lead + 1 < 2 + (b(lead) >= 224) + (b(lead) >= 240)
      text = text(1:lead - 1);
    end
  end
  text = [text '...'];
  warning('vexora:record:textShortened', ['vx_record: an annotation longer than %d bytes is shortened ' ...
          'in the file; the recording keeps it whole.'], file_text_bytes());
end

function st = log_event(st, text, clock_time, sample)
  % Into the toolbox's store at its own time (host clock) or on its stream
  % sample; the headset logs it too when it can. A refusal (a calibrating
  % headset, a lost link) is counted, and the event is kept all the same.
  now = vx_core_mex('clock');
  unix_time = clock_time + now.unix_s - now.clock_s;
  stamp = NaN;
  try
    vx_core_mex('annotate', struct('message', text));
  catch
    st.refused = st.refused + 1;
    vx_event_store('add', text, clock_time, unix_time, sample, stamp);
    return;
  end
  try
    listed = vx_core_mex('get_annotations');
    if ~isempty(listed.timestamps)
      stamp = double(listed.timestamps(end));
    end
  catch
    % The headset took it; its stamp is only for matching its own list.
  end
  vx_event_store('add', text, clock_time, unix_time, sample, stamp);
end

function st = call_block_function(options, block, elapsed, st)
  f = options.on_block;
  inputs = nargin(f);
  args = {block, elapsed};
  if inputs >= 0
    args = args(1:inputs);
  end
  answer = [];
  try
    if st.block_outputs
      try
        answer = f(args{:});
      catch err
        if ~no_output_error(err)
          rethrow(err);
        end
        st.block_outputs = false;   % a function with no output: called so from now on
        f(args{:});
      end
    else
      f(args{:});
    end
    st = apply_block_answer(st, answer);
  catch err
    st = callback_failed(st, err.identifier, err.message);
  end
  if isempty(vx_session()) && isempty(st.ended)
    st = end_with(st, 'stopped', [], 'The connection was closed during the recording.');
  end
end

function tf = no_output_error(err)
  % The errors both hosts raise, before running it, when a function without
  % outputs is asked for one.
  tf = any(strcmp(err.identifier, {'MATLAB:TooManyOutputs', 'MATLAB:maxlhs'})) || ...
       (strcmp(err.identifier, 'Octave:invalid-fun-call') && ~isempty(strfind(err.message, 'too many outputs')));
end

function st = apply_block_answer(st, answer)
  if islogical(answer) && isscalar(answer)
    if answer
      st = end_with(st, 'stopped', [], 'The ''OnBlock'' function asked to stop.');
    end
  elseif ischar(answer) && ~isempty(answer)
    st = annotate_now(st, answer);
  elseif iscellstr(answer)
    for k = 1:numel(answer)
      st = annotate_now(st, answer{k});
    end
  elseif ~isempty(answer)
    st = callback_failed(st, 'vexora:record:badAnswer', ...
                         'The ''OnBlock'' function must return nothing, [], a text, a cell array of texts or true.');
  end
end

function st = annotate_now(st, text)
  if isempty(text) || ~ischar(text) || ~isrow(text)
    st = callback_failed(st, 'vexora:record:badAnswer', 'The ''OnBlock'' function returned an empty text.');
    return;
  end
  try
    vx_check_utf8('vx_record', 'a text the ''OnBlock'' function returned', text);
  catch err
    st = callback_failed(st, 'vexora:record:badAnswer', err.message);
    return;
  end
  st = log_event(st, text, vx_clock(), NaN);
end

function st = callback_failed(st, identifier, message)
  % Shown once, counted always; the recording goes on.
  st.callback_errors = st.callback_errors + 1;
  if st.callback_errors == 1
    st.callback_identifier = identifier;
    st.callback_message = message;
    if isempty(identifier)
      identifier = 'vexora:record:callbackError';
    end
    warning(identifier, 'vx_record: the ''OnBlock'' function failed (the recording goes on): %s', message);
  end
end

function st = check_end(st, duration, target, elapsed, options)
  if ~isempty(st.ended)
    return;
  end
  if st.last_position >= target - 1
    st = end_with(st, 'duration', [], sprintf('Recorded %g s.', target / st.rate));
  elseif elapsed >= duration + 1 + options.period
    % The stream fell behind the host's clock (samples lost at the end, a
    % stalled link): what arrived is the recording.
    st = end_with(st, 'duration', [], sprintf(['The duration passed on the host''s clock; the stream ' ...
                  'delivered positions up to %g s.'], (st.last_position + 1) / st.rate));
  end
end

function st = end_with(st, reason, err, message)
  if ~isempty(st.ended)
    return;
  end
  identifier = '';
  if ~isempty(err)
    identifier = err.identifier;
    message = err.message;
  end
  st.ended = struct('reason', reason, 'message', message, 'identifier', identifier, 'stop_error', '');
end

function st = stop_stream(st)
  % The stream never outlives the recording; a stop that fails is reported,
  % and every sample read stays.
  if isempty(vx_session())
    return;
  end
  try
    streaming = vx_core_mex('is_streaming');
    if streaming.streaming
      stopped = vx_core_mex('stop_stream');
      st.discarded_at_stop = stopped.drained_chunks;
    end
  catch err
    st.stop_error = err.message;
    identifier = err.identifier;
    if isempty(identifier)
      identifier = 'vexora:record:stopFailed';
    end
    warning(identifier, 'vx_record: the stream could not be stopped: %s', err.message);
  end
  s = vx_session();
  if ~isempty(s)
    s.stream.pending = [];
    vx_session(s);
  end
end

function st = take_markers(st)
  % The markers another program sent through LSL since the last read, each
  % an event at its own time on the host's clock. Kept in the store only:
  % logged on the headset too, they would go out again on this gateway's own
  % marker stream.
  try
    markers = vx_lsl_markers();
  catch err
    st = callback_failed(st, err.identifier, err.message);
    return;
  end
  now = vx_core_mex('clock');
  for k = 1:numel(markers.texts)
    t = markers.times(k);
    vx_event_store('add', markers.texts{k}, t, t + now.unix_s - now.clock_s, NaN, NaN);
  end
  st.markers = st.markers + numel(markers.texts);
end

function unsubscribe(subscribed)
  if subscribed
    try
      vx_lsl_unsubscribe();
    catch
    end
  end
end

function abandon(writer, quiet, subscribed)
  % Runs however vx_record ends, Ctrl-C and errors included: the stream is
  % stopped, the file closed valid and the marker stream let go. Each step
  % is idempotent, so the normal end runs them again harmlessly.
  try
    streaming = vx_core_mex('is_streaming');
    if streaming.streaming
      vx_core_mex('stop_stream');
    end
  catch
  end
  if ~isempty(writer)
    try
      edf_stream_close(writer);
    catch
    end
  end
  unsubscribe(subscribed);
  warning(quiet);
end

function level = battery_level()
  level = NaN;
  try
    answer = vx_core_mex('get_battery_info');
    level = answer.battery_info.level;
  catch
    % The display goes on without it; the recording does not depend on it.
  end
end

% One line, rewritten in place: backspaces over the previous text work in a
% terminal and in MATLAB's command window alike. Returns the length shown.
function shown = show_progress(shown, text, enabled)
  if ~enabled
    return;
  end
  fprintf('%s%s', repmat(sprintf('\b'), 1, shown), text);
  if numel(text) < shown  % blank out what the longer text left behind
    fprintf('%s%s', repmat(' ', 1, shown - numel(text)), repmat(sprintf('\b'), 1, shown - numel(text)));
  end
  shown = numel(text);
end

function text = progress_text(elapsed, duration, st, battery)
  if isinf(duration)
    remaining = '--';
  else
    remaining = sprintf('%.1f s', max(0, duration - elapsed));
  end
  text = sprintf('recording %6.1f s, %s left | %d samples, %d chunks | dropped %d | battery %s', ...
                 elapsed, remaining, st.samples, st.chunks, st.dropped_chunks, battery_text(battery));
  if st.reconnects > 0
    text = sprintf('%s | reconnected %d', text, st.reconnects);
  end
end

function text = battery_text(level)
  if isnan(level)
    text = '?';
  else
    text = sprintf('%d%%', round(level));
  end
end

function recording = assemble(data, sample, st, map, rate, device, options, file_info)
  info = device.info;
  recording = struct();
  recording.data = data;
  recording.time = sample / rate;
  recording.sample = sample;
  recording.rate = rate;
  recording.channels = map;
  [onset, order] = sort(st.notes_onset);
  recording.annotations = struct('onset', onset, 'sample', round(onset * rate), 'text', {st.notes_text(order)}, ...
                                 'uncertainty_s', st.notes_uncertainty(order), ...
                                 'well_placed', st.notes_uncertainty(order) <= 1e-3);
  recording.clock_fit = st.fits;
  recording.start_time = st.origin;
  recording.device = struct('name', device.name, 'model', info.device_model.name, ...
                            'serial_number', double(info.serial_number), ...
                            'firmware_version', info.firmware_version.text, 'info', info, ...
                            'features', device.features);
  recording.drops = struct('chunks', st.dropped_chunks, 'samples', st.dropped_samples, ...
                           'discarded_at_stop', st.discarded_at_stop);
  recording.duration = (st.last_position + 1) / rate;
  recording.samples = st.samples;
  ended = st.ended;
  ended.stop_error = st.stop_error;
  recording.ended = ended;
  recording.gaps = struct('onset', st.gaps_onset, 'duration', st.gaps_duration);
  recording.reconnects = st.reconnects;
  recording.odd_packets = st.odd_packets;
  recording.callback_errors = struct('count', st.callback_errors, 'identifier', st.callback_identifier, ...
                                     'message', st.callback_message);
  recording.refused_annotations = st.refused;
  recording.lsl_markers = st.markers;
  recording.file = options.file;
  recording.file_info = file_info;
end

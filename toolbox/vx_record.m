function recording = vx_record(duration, varargin)
%VX_RECORD  Record from the connected headset, written to disk as it happens.
%   RECORDING = VX_RECORD(DURATION, 'File', NAME) streams from the connected
%   headset for DURATION seconds into the EDF+ (.edf) or BDF+ (.bdf) file
%   NAME while it runs: the header on disk before the stream starts, then
%   data records of at most 0.5 s as they fill, each flushed (the header's
%   record count brought up to date) within 0.4 s of its first sample's
%   arrival, so every sample is on disk within a second of reaching the
%   host (with 'ReadTimeout' at its default; a longer one adds to that).
%   What has arrived is flushed before anything that may wait: a reconnect,
%   the final stop. Whatever ends the recording (a lost link, an error in
%   your 'OnBlock' function, Ctrl-C, a full disk, a crash), the file holds
%   every sample up to its last flush. A full disk ends it with reason
%   'file error' and leaves a file every reader opens as it lies: the whole
%   data records that reached the disk, counted by its header (a disk that
%   took none leaves no file; RECORDING.file is then ''). After a crash
%   the file opens in MNE-Python as it lies; run VX_REPAIR(NAME) once if a
%   stricter reader refuses it. Killed in its first half second, it holds
%   the header alone: VX_LOAD reads it as no samples. Memory stays constant
%   however long it runs: RECORDING then holds everything but the samples
%   (its data, time and sample are empty) unless 'KeepData' is true.
%   While it records, the file is the recording's: another recording, a
%   VX_SAVE, VX_SAVE_BIDS or VX_REPAIR of the name, in this process or
%   another, is refused with 'vexora:file:inUse'. The lock is the hidden
%   folder ".NAME.EXT.lock" beside the file (its owner: host, process id,
%   the time of the last flush), removed however the recording ends; one
%   left by a process that died is taken over (its process gone from this
%   machine, or 600 s without a flush). At every flush the recorder checks
%   that NAME still leads to its file as it wrote it: a file deleted,
%   truncated or replaced, or its folder removed (and made again), ends
%   the recording as a 'file error' with 'vexora:file:lost'.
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
%                    starts. A file another recording writes is refused
%                    either way ('vexora:file:inUse')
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
%                    correction and the clock fit (default {}: none).
%                    This MATLAB's own outlets are never taken for it; a
%                    stream that sends nothing during the recording is
%                    warned of ('vexora:record:noMarkers')
%                    With VX_LSL_OPEN's marker outlet open, every other
%                    event of the recording goes out on it at its own time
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
%                  1 ms, has seen 10 s of packets, or the stream ends.
%                  Every event made while the recording runs is in it
%                  once, whoever made it; VX_CLEAR_ANNOTATIONS called
%                  meanwhile empties VX_ANNOTATIONS' list and takes
%                  nothing from the recording. A text longer than the
%                  file takes is shortened in the file (one warning,
%                  'vexora:record:textShortened', with the count)
%     clock_fit    each stream's clock fit as it ended (VX_CLOCK_FIT's
%                  fields, and onset: the recording's time of the stream's
%                  sample 0), one per stream (more after reconnects); the
%                  file holds each as a text "EDGE clock fit: drift ... ppm,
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
%                  message of a failing final stop, '' when it stopped).
%                  A 'file error' is 'vexora:file:writeFailed' (a full
%                  disk, a file-size limit) or 'vexora:file:lost' (the file
%                  deleted, truncated, replaced, its folder gone or made
%                  again, or its lock lost to another writer: the message
%                  says which); one found as the file is closed outweighs
%                  'duration' and 'stopped'
%     gaps         the link's outages: onset (s) and duration (s) of each
%     reconnects   how many times the link was restored
%     odd_packets  packets of another shape than the channel map, left out
%     callback_errors  count, identifier and message (of the first) of the
%                  errors the 'OnBlock' function raised, or of its answers
%                  the recorder could not use ('vexora:record:badAnswer')
%     refused_annotations  events the headset refused to log (they are in
%                  the recording and the file all the same)
%     lsl_markers  markers received through 'Markers' (in annotations)
%     lsl_markers_lost  markers the subscription lost (its buffer full;
%                  see VX_LSL_SUBSCRIBE); 0 when none
%     file         the file written ('' for none, and after
%                  'vexora:file:lost', when the name no longer leads to
%                  this recording's file) and file_info, as VX_SAVE's INFO
%                  describes it ([] for none)
%   On Ctrl-C the file is closed valid, the stream stopped and a line says
%   what the file kept ("vx_record: interrupted; 12.3 s kept in
%   session.bdf"); no RECORDING is returned.
%
%   Errors (all before the stream starts): 'vexora:mex:invalidArgument' for
%   a bad argument or option, 'vexora:state:notConnected' without a
%   connected device, 'vexora:state:streaming' while a stream runs,
%   'vexora:file:inUse' for a 'File' that a recording or a save, of this
%   or another process, is writing (the message says which and since
%   when), 'vexora:file:exists' for an existing 'File' without 'Overwrite',
%   'vexora:file:openFailed' when the file cannot be created (its folder
%   missing or not writable), 'vexora:file:writeFailed' when its header
%   cannot be written (a full disk: no file is left, so the same call
%   succeeds once there is room); errors of the gateway and the device
%   starting the stream pass unchanged.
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
  s = session_require();
  running = gateway_call('is_streaming');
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
    source = vx_lsl_subscribe(options.markers{:});   % found before anything is written
  end
  writer = [];
  lock = [];
  if ~isempty(options.file)
    try
      % Held before the file is opened (which empties it), released after
      % it is closed; the writer checks the file and refreshes the lock at
      % every flush (EDF_STREAM_WATCH).
      lock = file_lock_take('vx_record', options.file, 'vx_record');
      writer = edf_stream_open(options.file, writer_plan(options, map, rate, device, target));
      writer('watch') = file_watch(options.file, lock);
    catch err
      record_abandon([], warning(), subscribed, lock);
      rethrow(err);
    end
  end
  quiet = warning('off', 'vexora:mex:unmappedChunk');
  cleanup = onCleanup(@() record_abandon(writer, quiet, subscribed, lock, options.file));
  if isempty(options.buffer_chunks)
    options.buffer_chunks = max(1024, ceil(10 * rate / max(1, s.info.sample_per_packet)));
  end
  % The recording takes every event made from now on, by its identity.
  st = record_state(rate, options, duration, events_store('last'));
  events_store('hold', st.cursor);
  try
    started = vx_start('BufferChunks', options.buffer_chunks);
  catch err
    % Nothing was recorded: the file just made goes again, so that the same
    % name can be used once the headset streams.
    record_abandon(writer, quiet, subscribed);
    if ~isempty(writer) && exist(options.file, 'file')
      delete(options.file);
    end
    rethrow(err);
  end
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

  % The stream comes first: each turn reads everything that arrived, then
  % does a bounded share of the rest (markers, events, the 'OnBlock'
  % function, the display).
  while isempty(st.ended)
    wait = st.next_read - toc(began);
    if wait > 0
      pause(wait);
    end
    st.next_read = toc(began) + options.period;
    [block, st] = record_read(st, writer);
    if ~isempty(st.ended)
      break;
    end
    if block.available
      [block, st] = record_block(block, st, writer, target);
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
    if subscribed
      st = record_markers(st, false);
    end
    st = record_events(st, writer, toc(began));
    if ~isempty(st.ended)
      break;
    end
    if ~isempty(options.on_block) && block.available
      st = record_callback(st, block, toc(began));
      st = record_events(st, writer, toc(began));
    end
    st = record_check_end(st, target, toc(began));
    st = record_flush(st, writer, 'due');
    if toc(battery_checked) >= 1 && isempty(st.ended)
      battery = battery_level();
      battery_checked = tic;
    end
    if toc(shown_at) >= 0.25
      shown = record_progress(shown, toc(began), st, battery);
      shown_at = tic;
    end
  end

  st = record_flush(st, writer, 'now');   % the stop may wait
  if subscribed
    st = record_markers(st, true);
  end
  st = record_stop(st);
  st = record_events(st, writer, Inf);
  st = record_keep_fit(st);
  st = record_write_fits(st, writer);
  file_info = [];
  if ~isempty(writer)
    try
      file_info = edf_stream_close(writer);
    catch err
      st = failed_at_close(st, err);
      file_info = edf_stream_close(writer);   % closed already: its INFO, touching nothing
    end
    if file_info.removed
      options.file = '';   % a full disk left no whole record: no file
    end
  end
  clear cleanup;
  shown = record_progress(shown, toc(began), st, battery);
  if options.progress && shown > 0
    fprintf('\n');
  end
  warn_shortened(file_info);
  if strcmp(st.ended.identifier, 'vexora:file:lost')
    options.file = '';   % the name no longer leads to this recording's file
  end
  if subscribed && st.markers == 0
    warning('vexora:record:noMarkers', ['vx_record: the LSL marker stream "%s" sent no markers during ' ...
            'the recording; check that the program sending them runs and sends on it.'], source.name);
  end
  recording = record_assemble(kept_data(:, 1:kept), kept_sample(1:kept), st, map, rate, device, options, file_info);
end

function options = parse_options(duration, varargin)
  if ~isnumeric(duration) || ~isscalar(duration) || ~isreal(duration) || isnan(duration) || duration <= 0
    check_misuse('vx_record', 'DURATION must be a positive number of seconds (Inf to record until stopped).');
  end
  duration = double(duration);
  % name, default, check ('File' is checked with 'Overwrite' below)
  r = check_options('vx_record', {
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
    check_misuse('vx_record', 'a recording without an end needs an ''OnBlock'' function that stops it.');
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
    value = {'Name', check_value('vx_record', 'Markers', value, 'text')};
  elseif ~iscell(value) || ~isrow(value) && ~isempty(value)
    check_misuse('vx_record', 'Markers must be the name of an LSL marker stream or a cell of vx_lsl_subscribe options.');
  end
end

function value = ascii_text(name, value)
  value = check_value('vx_record', name, value, 'text');
  if any(double(value) < 32 | double(value) > 126)
    check_misuse('vx_record', '%s must be printable ASCII.', name);
  end
end

function name = record_file(name, overwrite)
  folder = fileparts(name);
  live = format_table('live');
  [~, ~, extension] = fileparts(name);
  if ~any(strcmpi(extension, {live.extension}))
    check_misuse('vx_record', ['File must end in %s ("%s"); record ' ...
              'into memory and use vx_save for other formats.'], text_list({live.extension}), name);
  end
  if ~isempty(folder) && ~exist(folder, 'dir')
    error('vexora:file:openFailed', 'vx_record: the folder of "%s" does not exist.', name);
  end
  file_in_use('vx_record', name);
  if exist(name, 'file') && ~overwrite
    error('vexora:file:exists', 'vx_record: "%s" exists; give ''Overwrite'', true to replace it.', name);
  end
end

function rows = schedule(given, duration)
  % The 'Annotations' rows, checked whole before anything starts, by time.
  if ~iscell(given) || (~isempty(given) && size(given, 2) ~= 2)
    check_misuse('vx_record', 'Annotations must be an N-by-2 cell array {TIME_S, TEXT}.');
  end
  n = size(given, 1);
  times = zeros(1, n);
  texts = cell(1, n);
  for k = 1:n
    t = given{k, 1};
    if ~isnumeric(t) || ~isscalar(t) || ~isreal(t) || ~isfinite(t) || t < 0 || t >= duration
      check_misuse('vx_record', ['Annotations must have in row %d a time that is a finite ' ...
                'number of seconds from 0 up to, not including, the duration.'], k);
    end
    text = given{k, 2};
    if isa(text, 'string') && isscalar(text)
      text = char(text);
    end
    if ~ischar(text) || ~isrow(text)
      check_misuse('vx_record', 'Annotations must have in row %d a text.', k);
    end
    check_utf8('vx_record', sprintf('the text of ''Annotations'' row %d', k), text);
    [~, too_long] = edf_text_fit(text);
    if too_long
      check_misuse('vx_record', 'Annotations must have in row %d a text of at most %d bytes of UTF-8.', k, ...
                edf_text_fit());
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
  % Each sample on disk within a second of its arrival: it waits for its
  % record to fill (at most 0.5 s), then for the flush, which comes once
  % the oldest sample of the records written was given 0.4 s ago.
  plan.longest_record = 0.5;
  plan.flush_after = 0.4;
end

function st = failed_at_close(st, err)
  % A file that fails as it is closed (found lost at its last flush, a
  % full disk) is not the whole recording an end by its duration or a stop
  % would promise.
  if any(strcmp(st.ended.reason, {'duration', 'stopped'}))
    st.ended = [];
  end
  st = record_end(st, 'file error', err);
end

function warn_shortened(file_info)
  % One warning a recording for the texts its file holds shortened.
  if isstruct(file_info) && isfield(file_info, 'shortened_texts') && file_info.shortened_texts > 0
    warning('vexora:record:textShortened', ['vx_record: %d annotation texts longer than the file takes are ' ...
            'shortened in the file; the recording keeps them whole.'], file_info.shortened_texts);
  end
end

function level = battery_level()
  % The headset's battery level in percent, NaN when it
  % cannot be read: the display goes on without it.
  level = NaN;
  try
    answer = gateway_call('get_battery_info');
    level = answer.battery_info.level;
  catch
    % The display goes on without it; the recording does not depend on it.
  end
end

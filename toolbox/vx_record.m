function recording = vx_record(duration, varargin)
%VX_RECORD  Record from the connected headset: every sample, events, drops.
%   RECORDING = VX_RECORD(DURATION) streams from the connected device for
%   DURATION seconds, shows a one-line progress display while it runs, and
%   returns every sample received up to the stop with its time, the channel
%   map, the annotations on the same clock and the record of anything lost.
%
%   RECORDING = VX_RECORD(Inf, 'OnBlock', F) records until F asks to stop.
%
%   RECORDING = VX_RECORD(..., NAME, VALUE) with options:
%     'Annotations'  N-by-2 cell array {TIME_S, TEXT; ...}: texts placed when
%                    the recording reaches TIME_S seconds (default {}).
%     'OnBlock'      function handle F(BLOCK, ELAPSED_S), called after every
%                    read with the block vx_read returned; it may return []
%                    (nothing), a text or a cell array of texts (annotated at
%                    once), or logical true (stop the recording).
%     'Progress'     true (default) shows elapsed and remaining time,
%                    samples, chunks, drops and battery on one line updated
%                    in place; false prints nothing.
%     'BufferChunks' chunks the gateway may hold between reads (default 1024).
%     'ReadTimeout'  longest wait of one read, seconds (default 0.2).
%
%   The stream is started by VX_RECORD and stopped when it ends, also when it
%   fails. What is queued at the end is read before the stream stops; what
%   the stop still discards is counted in RECORDING.drops.discarded_at_stop.
%
%   RECORDING fields:
%     data         channels-by-samples double, in the channels' units
%     time         1-by-N seconds on the stream clock (0: first sample);
%                  where samples were dropped the times jump, never splice
%     sample       1-by-N sample positions since the stream began (0-based)
%     rate         sample rate, Hz
%     channels     the channel map (labels, kinds, units, electrodes)
%     annotations  struct with onset (s, stream clock), sample and text
%     start_time   wall clock of sample 0, seconds since the Unix epoch
%     device       name, model, serial_number, firmware_version, info,
%                  features
%     drops        chunks and samples dropped while streaming, and
%                  discarded_at_stop
%     duration     seconds recorded (time of the last sample + 1/rate)
%
%   Errors: "vexora:mex:invalidArgument" for a bad argument or option,
%   "vexora:state:notConnected" without a connected device; errors of the
%   gateway and of the device pass unchanged.
%
%   Example:
%     vx_connect();
%     vx_set_sample_rate(500);
%     rec = vx_record(10, 'Annotations', {2, 'eyes closed'; 7, 'eyes open'});
%     vx_save(rec, 'session.edf');
%
%   See also VX_CONNECT, VX_START, VX_READ, VX_SAVE, VX_PLOT_RECORDING.

  options = parse_options(duration, varargin{:});
  device = vx_device_info();
  link = vx_status();
  device.name = link.device;
  before = vx_annotations();
  annotations_before = numel(before.text);

  started = vx_start('BufferChunks', options.buffer_chunks);
  stop_guard = onCleanup(@() stop_quietly());
  shown = 0;
  shown_at = tic;

  blocks = {};
  totals = struct('chunks', 0, 'samples', 0, 'dropped_chunks', 0, 'dropped_samples', 0);
  pending = options.annotations;
  battery = battery_level();
  battery_checked = tic;
  began = tic;
  stop_asked = false;
  while ~stop_asked && toc(began) < duration
    block = vx_read(options.read_timeout);
    elapsed = toc(began);
    [blocks, totals] = keep_block(blocks, totals, block);
    pending = place_due(pending, elapsed);
    if ~isempty(options.on_block)
      stop_asked = apply_block_answer(options.on_block(block, elapsed));
    end
    if toc(battery_checked) >= 1
      battery = battery_level();
      battery_checked = tic;
    end
    if toc(shown_at) >= 0.25
      shown = show_progress(shown, progress_text(elapsed, duration, totals, battery), options.progress);
      shown_at = tic;
    end
  end

  % Whatever is queued still belongs to the recording.
  block = vx_read(0);
  while block.available
    [blocks, totals] = keep_block(blocks, totals, block);
    block = vx_read(0);
  end
  [blocks, totals] = keep_block(blocks, totals, block);  % its drop count
  stopped = vx_stop();
  clear stop_guard;
  show_progress(shown, progress_text(toc(began), duration, totals, battery), options.progress);
  if options.progress
    fprintf('\n');
  end

  notes = vx_annotations();
  keep = (annotations_before + 1):numel(notes.text);
  recording = assemble(blocks, started, device, notes, keep, totals, stopped);
end

function options = parse_options(duration, varargin)
  if ~isnumeric(duration) || ~isscalar(duration) || isnan(duration) || duration <= 0
    error('vexora:mex:invalidArgument', 'DURATION must be a positive number of seconds (Inf to record until stopped).');
  end
  parser = inputParser();
  parser.FunctionName = 'vx_record';
  parser.addParameter('Annotations', {}, @(v) iscell(v) && (isempty(v) || size(v, 2) == 2));
  parser.addParameter('OnBlock', [], @(v) isempty(v) || isa(v, 'function_handle'));
  parser.addParameter('Progress', true, @(v) (islogical(v) || isnumeric(v)) && isscalar(v));
  parser.addParameter('BufferChunks', 1024, @(v) isnumeric(v) && isscalar(v) && v >= 1 && v == fix(v));
  parser.addParameter('ReadTimeout', 0.2, @(v) isnumeric(v) && isscalar(v) && v >= 0 && isfinite(v));
  try
    parser.parse(varargin{:});
  catch err
    error('vexora:mex:invalidArgument', '%s', err.message);
  end
  r = parser.Results;
  if isinf(duration) && isempty(r.OnBlock)
    error('vexora:mex:invalidArgument', 'A recording without an end needs an ''OnBlock'' function that stops it.');
  end
  pending = r.Annotations;
  for k = 1:size(pending, 1)
    if ~isnumeric(pending{k, 1}) || ~isscalar(pending{k, 1}) || ~ischar(pending{k, 2}) || isempty(pending{k, 2})
      error('vexora:mex:invalidArgument', '''Annotations'' rows must be {TIME_S, TEXT} with a non-empty text.');
    end
  end
  if ~isempty(pending)
    [~, order] = sort(cell2mat(pending(:, 1)));
    pending = pending(order, :);
  end
  options = struct('annotations', {pending}, 'on_block', r.OnBlock, 'progress', logical(r.Progress), ...
                   'buffer_chunks', r.BufferChunks, 'read_timeout', r.ReadTimeout);
end

function [blocks, totals] = keep_block(blocks, totals, block)
  totals.dropped_chunks = totals.dropped_chunks + block.dropped_chunks;
  totals.dropped_samples = totals.dropped_samples + block.dropped_samples;
  if block.available
    blocks{end + 1} = block;
    totals.chunks = totals.chunks + numel(block.received_at);
    totals.samples = totals.samples + size(block.data, 2);
  end
end

function pending = place_due(pending, elapsed)
  while ~isempty(pending) && pending{1, 1} <= elapsed
    vx_annotate(pending{1, 2});
    pending(1, :) = [];
  end
end

function stop = apply_block_answer(answer)
  stop = false;
  if islogical(answer) && isscalar(answer)
    stop = answer;
  elseif ischar(answer) && ~isempty(answer)
    vx_annotate(answer);
  elseif iscellstr(answer)
    for k = 1:numel(answer)
      vx_annotate(answer{k});
    end
  elseif ~isempty(answer)
    error('vexora:mex:invalidArgument', 'The ''OnBlock'' function must return [], a text, a cell array of texts or true.');
  end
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

function text = progress_text(elapsed, duration, totals, battery)
  if isinf(duration)
    remaining = '--';
  else
    remaining = sprintf('%.1f s', max(0, duration - elapsed));
  end
  text = sprintf('recording %6.1f s, %s left | %d samples, %d chunks | dropped %d | battery %s', ...
                 elapsed, remaining, totals.samples, totals.chunks, totals.dropped_chunks, battery_text(battery));
end

function text = battery_text(level)
  if isnan(level)
    text = '?';
  else
    text = sprintf('%d%%', round(level));
  end
end

function recording = assemble(blocks, started, device, notes, keep, totals, stopped)
  channels = started.channels;
  if isempty(blocks)
    data = zeros(numel(channels.labels), 0);
    time = zeros(1, 0);
    sample = zeros(1, 0);
    start_time = NaN;
  else
    parts = [blocks{:}];
    data = [parts.data];
    time = [parts.time];
    sample = [parts.sample];
    channels = parts(end).channels;
    start_time = parts(end).start_time;  % the stream clock's origin, best estimate so far
  end
  annotations = struct('onset', notes.onset(keep), 'sample', notes.sample(keep), 'text', {notes.text(keep)});
  info = device.info;
  recording = struct();
  recording.data = data;
  recording.time = time;
  recording.sample = sample;
  recording.rate = started.rate;
  recording.channels = channels;
  recording.annotations = annotations;
  recording.start_time = start_time;
  recording.device = struct('name', device.name, 'model', info.device_model.name, ...
                            'serial_number', double(info.serial_number), ...
                            'firmware_version', info.firmware_version.text, 'info', info, ...
                            'features', device.features);
  recording.drops = struct('chunks', totals.dropped_chunks, 'samples', totals.dropped_samples, ...
                           'discarded_at_stop', stopped.discarded_chunks);
  if isempty(time)
    recording.duration = 0;
  else
    recording.duration = time(end) + 1 / started.rate;
  end
end

function stop_quietly()
  % The stream must not outlive a failed or interrupted recording.
  try
    streaming = vx_core_mex('is_streaming');
    if streaming.streaming
      vx_core_mex('stop_stream');
    end
  catch
  end
end

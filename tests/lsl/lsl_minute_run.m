function run = lsl_minute_run()
% LSL_MINUTE_RUN  One minute of the widest headset at 1000 Hz on LSL, once.
%   RUN = LSL_MINUTE_RUN() streams 60 s from a LYX headset (32 EEG rows,
%   accelerometer, gyroscope, counter) at 1000 Hz with its outlet open, the
%   first call only (later calls return the same RUN). Subscribed before the
%   stream starts: a consumer of our own built on liblsl (another process),
%   liblsl-Matlab's lsl_inlet in this process (the samples, and the
%   annotations' marker stream), and the gateway to a marker stream that
%   another process sends. Meanwhile this process reads with vx_read,
%   annotates, and is busy computing for 5 s. RUN holds what each received,
%   what vx_read returned, the truth of the simulated SDK and the times.
  persistent kept failure;
  if ~isempty(failure)
    error('lsl:minuteRun', 'the minute''s run failed: %s', failure);
  end
  if ~isempty(kept)
    run = kept;
    return;
  end
  try
    kept = stream_a_minute();
  catch err
    failure = err.message;
    rethrow(err);
  end
  run = kept;
end

function run = stream_a_minute()
  f = lsl_fixture();
  run.seconds = 60;
  run.rate = 1000;
  device = vx_connect('LYX-91E4');
  run.samples_per_packet = device.samples_per_packet;
  run.outlet = vx_lsl_open('SampleRate', run.rate, 'Library', f.liblsl);
  run.map = vx_channel_map();
  % The EEG outlet's rows: the EEG channels and the counter (the motion
  % sensors have an outlet of their own).
  run.eeg_rows = [find(strcmp(run.map.kinds, 'EEG')), numel(run.map.labels)];

  consumer = lsl_start_program('lsl_consumer', {run.outlet.name, 'minute'});
  sender = lsl_start_program('lsl_marker_sender', {'LabStimuli', '12', '0.4', 'stimuli'});
  lib = lsl_loadlib();
  found = lsl_resolve_byprop(lib, 'name', run.outlet.name, 1, 30);
  inlet = lsl_inlet(found{1});
  inlet.open_stream(30);
  markers_found = lsl_resolve_byprop(lib, 'name', run.outlet.marker_name, 1, 30);
  marker_inlet = lsl_inlet(markers_found{1});
  marker_inlet.open_stream(30);
  run.octave_desc = read_description(inlet.info());
  correction = inlet.time_correction(30);
  note_correction = marker_inlet.time_correction(30);
  run.subscription = vx_lsl_subscribe('Name', 'LabStimuli', 'Timeout', 30);
  run.status_open = vx_core_mex('lsl_status');
  lsl_wait_file([consumer '.ready'], 30);

  vx_start('SampleRate', run.rate);
  clock = vx_core_mex('clock');
  run.unix_offset_s = clock.unix_s - clock.clock_s;
  blocks = {};
  pulled = {};
  stamps = {};
  arrived = {};
  got = {};
  notes = struct('text', {}, 'before', {}, 'after', {});
  busy = [];
  started = tic();
  while toc(started) < run.seconds
    blocks{end + 1} = vx_read(0.2); %#ok<AGROW>
    [chunk, chunk_stamps] = inlet.pull_chunk();
    if ~isempty(chunk)
      pulled{end + 1} = chunk; %#ok<AGROW>
      stamps{end + 1} = chunk_stamps; %#ok<AGROW>
    end
    m = vx_lsl_markers();
    if ~isempty(m.texts)
      got{end + 1} = m; %#ok<AGROW>
    end
    if numel(notes) < 3 && toc(started) > 10 * (numel(notes) + 1)
      before = vx_core_mex('clock');
      text = sprintf('note %d', numel(notes) + 1);
      vx_annotate(text);   % the toolbox publishes it, at its moment
      after = vx_core_mex('clock');
      notes(end + 1) = struct('text', text, 'before', before.clock_s, 'after', after.clock_s); %#ok<AGROW>
    end
    if isempty(busy) && toc(started) > 35
      % A long computation: MATLAB's thread reads nothing for 5 s.
      from = vx_core_mex('clock');
      busy_for = tic();
      x = 0;
      while toc(busy_for) < 5
        x = x + sum(sqrt(1:1000));
      end
      to = vx_core_mex('clock');
      busy = [from.clock_s, to.clock_s];
    end
  end
  vx_stop();
  blocks{end + 1} = vx_read(0);
  run.pushed = vx_lsl_close();
  m = vx_lsl_markers();
  got{end + 1} = m;
  run.markers_raw = vx_core_mex('lsl_markers');
  vx_lsl_unsubscribe();
  pause(0.5);
  [chunk, chunk_stamps] = inlet.pull_chunk();
  pulled{end + 1} = chunk;
  stamps{end + 1} = chunk_stamps;
  [note_chunk, note_stamps] = pull_all_markers(marker_inlet);
  run.busy = busy;

  b = [blocks{:}];
  run.read = [b.data];
  sizes = [b.chunk_sizes];
  received = [b.received_at];
  run.read_arrival = repelem(received - run.unix_offset_s, sizes);   % the gateway's intake, steady clock
  run.octave = [pulled{:}];
  run.octave_stamps = [stamps{:}] + correction;
  run.truth_of = @(k) vx_sim('sample_clock', k);
  run.octave_truth = vx_sim('sample_clock', run.octave(end, :));
  run.notes = notes;
  run.note_texts = note_chunk;
  run.note_stamps = note_stamps + note_correction;
  run.markers = join_markers(got);

  lsl_wait_file([consumer '.log'], 1);
  waited = tic();
  while system(sprintf('pgrep -f ''lsl_consumer .*%s'' > /dev/null', consumer)) == 0 && toc(waited) < 20
    pause(0.2);
  end
  handle = fopen([consumer '.samples'], 'r');
  rows = numel(run.eeg_rows) + 2;
  values = fread(handle, [rows, Inf], 'double');
  fclose(handle);
  run.consumer = values(3:end, :);
  run.consumer_stamps = values(1, :);
  run.consumer_arrival = values(2, :);
  run.consumer_truth = vx_sim('sample_clock', run.consumer(end, :));
  run.consumer_desc = read_text_description([consumer '.desc']);
  run.sent = lsl_read_sent([sender '.sent']);
end

function d = read_description(info)
  d = struct('labels', {{}}, 'types', {{}}, 'units', {{}}, 'manufacturer', '', 'model', '');
  desc = info.desc();
  channel = desc.child('channels').child('channel');
  while ~channel.empty()
    d.labels{end + 1} = channel.child_value('label');
    d.types{end + 1} = channel.child_value('type');
    d.units{end + 1} = channel.child_value('unit');
    channel = channel.next_sibling();
  end
  acquisition = desc.child('acquisition');
  d.manufacturer = acquisition.child_value('manufacturer');
  d.model = acquisition.child_value('model');
end

function d = read_text_description(path)
  d = struct('labels', {{}}, 'types', {{}}, 'units', {{}}, 'manufacturer', '', 'model', '');
  lines = strsplit(fileread(path), sprintf('\n'));
  for k = 1:numel(lines)
    parts = strsplit(lines{k}, sprintf('\t'));
    if strcmp(parts{1}, 'channel')
      d.labels{end + 1} = parts{2};
      d.types{end + 1} = parts{3};
      d.units{end + 1} = parts{4};
    elseif strcmp(parts{1}, 'acquisition')
      d.manufacturer = parts{2};
      d.model = parts{3};
    end
  end
end

function [texts, stamps] = pull_all_markers(inlet)
  texts = {};
  stamps = [];
  while true
    [sample, stamp] = inlet.pull_sample(0);
    if isempty(sample)
      return;
    end
    texts{end + 1} = sample{1}; %#ok<AGROW>
    stamps(end + 1) = stamp; %#ok<AGROW>
  end
end

function m = join_markers(got)
  m = struct('texts', {{}}, 'times', zeros(1, 0), 'sent_times', zeros(1, 0));
  for k = 1:numel(got)
    m.texts = [m.texts, got{k}.texts];
    m.times = [m.times, got{k}.times];
    m.sent_times = [m.sent_times, got{k}.sent_times];
  end
end

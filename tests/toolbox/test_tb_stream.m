function tests = test_tb_stream()
% TEST_TB_STREAM  Streaming, the stream's clock, drops and annotations.
  tests = {@times_advance_by_one_period_within_and_across_reads, @drops_leave_a_gap_of_their_duration, ...
           @an_annotation_lands_on_the_sample_of_its_time, @annotations_before_a_stream_have_no_position, ...
           @a_packet_of_another_shape_comes_by_itself, @stop_hands_over_what_is_waiting, ...
           @reads_without_a_stream, @start_and_read_arguments, @sdk_faults_during_a_stream, ...
           @every_read_after_a_change_describes_the_stream_as_it_is_now};
end

function b = read_for(seconds)
  b = vx_read(1, 'Duration', seconds);
end

function times_advance_by_one_period_within_and_across_reads()
  vx_connect('TERN-3F1A');
  started = vx_start('SampleRate', 500);
  expect_equal(started.rate, 500, 'rate');
  expect_true(isequaln(started.channels, vx_channel_map()), 'the map of the stream');
  reads = cell(1, 4);
  reads{1} = read_for(0.3);
  for k = 2:4
    pause(0.15);
    reads{k} = vx_read();
  end
  vx_stop();
  all = [reads{:}];
  time = [all.time];
  sample = [all.sample];
  expect_equal(time(1), 0, 'the first sample is at 0 s');
  expect_equal(sample(1), 0, 'and at position 0');
  expect_true(max(abs(diff(time) - 1 / 500)) < 1e-9, 'every step is one period, across reads too');
  expect_equal(diff(sample), ones(1, numel(sample) - 1), 'positions advance by one');
  expect_equal(time, sample / 500, 'time is position over rate');
  data = [all.data];
  expect_equal(sample, data(end, :), 'positions are the headset''s sample counter');
  expect_equal(sum([all.dropped_samples]), 0, 'nothing dropped');
  expect_true(numel(time) >= 150, 'the first read waited for 0.3 s of samples');
  expect_equal(sum([all.chunk_sizes]), numel(time), 'packet sizes add up');
  b = reads{end};
  expect_true(abs(b.received_at(end) - b.start_time - (b.time(end) + 1 / 500)) < 0.1, ...
              'the start time is the Unix time of time 0');
end

function drops_leave_a_gap_of_their_duration()
  d = vx_connect('TERN-3F1A');   % 250 Hz, 25 samples a packet: 10 packets a second
  started = vx_start('BufferChunks', 2);
  expect_equal(started.buffer_chunks, 2, 'a buffer of two packets');
  first = read_for(0.1);
  pause(1.2);
  second = vx_read();
  vx_stop();
  expect_true(second.dropped_chunks >= 5, sprintf('packets were dropped (%d)', second.dropped_chunks));
  expect_equal(second.dropped_samples, second.dropped_chunks * d.samples_per_packet, ...
               'the dropped samples are the dropped packets');
  gap = second.time(1) - first.time(end);
  expect_true(abs(gap - (second.dropped_samples + 1) / 250) < 1e-9, ...
              sprintf('the time jumps by the dropped samples'' duration (%g s)', gap));
  expect_true(max(abs(diff(second.time) - 1 / 250)) < 1e-9, 'within the read, one period a step');
  expect_equal(second.sample(1) - first.sample(end) - 1, second.dropped_samples, 'positions jump as well');
end

function an_annotation_lands_on_the_sample_of_its_time()
  % On the simulated headset's realistic link (drift, latency, jitter,
  % bunches), against the truth of when each sample was taken.
  vx_connect('WREN-C40E');
  vx_start('SampleRate', 500);
  before = read_for(3.5);   % the clock fit settles within three seconds
  pause(0.05);
  before = [before, vx_read(0)];   % the last read may find nothing: packets come in bunches
  arrived = [before.sample];
  last = arrived(end);
  t = vx_clock();
  note = vx_annotate('eyes closed');
  after = read_for(0.3);
  vx_stop();
  expect_equal(note.text, {'eyes closed'}, 'text');
  % What had arrived was taken before the mark; the mark is placed within
  % a millisecond of the moment of the call.
  expect_true(note.sample > last, sprintf('after the samples that had arrived (%d > %d)', note.sample, last));
  truth = vx_sim('sample_clock', note.onset * 500);
  expect_true(note.well_placed && abs(truth - t) <= 1e-3 + note.clock_time - t, ...
              sprintf('%.3f ms from the truth', 1e3 * (truth - t)));
  expect_true(note.clock_time >= t && note.clock_time - t < 0.01, 'the moment of the call, taken first thing');
  at = find(after.sample == note.sample);
  expect_equal(numel(at), 1, 'the sample of the annotation was read');
  expect_true(abs(after.time(at) - note.onset) <= 0.5 / 500, 'it is the sample nearest its onset');
  listed = vx_annotations();
  expect_equal({listed.text, listed.timestamp_us}, {note.text, note.timestamp_us}, 'listed as placed');
  expect_equal(listed.timestamp_us, vx_getfield(vx_core_mex('get_annotations'), 'timestamps'), ...
               'the SDK''s stamp unchanged');
  % Later packets refine the fit, by far less than a sample once settled.
  expect_true(abs(listed.onset - note.onset) < 0.5e-3, 'its place is refined by less than a millisecond');
  vx_clear_annotations();
  none = vx_annotations();
  expect_equal(size(none.text), [1, 0], 'cleared');
  expect_equal(size(none.onset), [1, 0], 'no onsets');
end

function annotations_before_a_stream_have_no_position()
  vx_connect('TERN-3F1A');
  note = vx_annotate('baseline');
  expect_true(isnan(note.onset) && isnan(note.sample), 'no stream clock yet');
  vx_start();
  read_for(0.2);
  vx_stop();
  listed = vx_annotations();
  expect_true(listed.onset < 0, 'placed before the stream''s first sample');
  expect_true(isnan(listed.sample), 'so it has no sample position');
  expect_error(@() vx_annotate(''), 'vexora:mex:invalidArgument');
  vx_sim('set', 'calibrating', 1);
  expect_error(@() vx_annotate('x'), 'vexora:sdk:annotationUnavailableCalibrating');
end

function a_packet_of_another_shape_comes_by_itself()
  vx_connect('TERN-3F1A');
  vx_start();
  first = read_for(0.2);
  block = [1 2 3 4; 10 20 30 40; 100 200 300 400];
  expect_equal(vx_sim('push', block), true, 'pushed');
  warning('off', 'vexora:mex:unmappedChunk');
  restore = onCleanup(@() warning('on', 'vexora:mex:unmappedChunk'));
  pieces = {};
  t0 = tic;
  while toc(t0) < 0.6
    pieces{end + 1} = vx_read(0.3, 'Duration', 0.1); %#ok<AGROW>
  end
  vx_stop();
  odd = cellfun(@(b) size(b.data, 1) == 3, pieces);
  expect_equal(sum(odd), 1, 'one read returns the pushed packet');
  b = pieces{odd};
  expect_equal(b.data, block, 'whole and alone');
  expect_equal(b.channels.labels, {'Ch1', 'Ch2', 'Ch3'}, 'unnamed rows');
  expect_equal(unique(b.channels.kinds), {'unknown'}, 'of unknown kind');
  expect_true(all(isnan(b.time)) && all(isnan(b.sample)), 'without times');
  stream = [first, pieces{~odd}];
  expect_equal(diff([stream.sample]), ones(1, numel([stream.sample]) - 1), ...
               'the stream''s own samples go on without a gap around it');
end

function stop_hands_over_what_is_waiting()
  vx_connect('TERN-3F1A');
  vx_start();
  first = read_for(0.2);
  pause(0.5);
  [result, rest] = vx_stop();
  expect_equal(result.stopped, true, 'stopped');
  expect_true(size(rest.data, 2) >= 100, 'what had arrived is handed over');
  expect_equal(rest.sample(1), first.sample(end) + 1, 'where the last read ended');
  expect_true(result.discarded_chunks <= 1, 'at most the packet arriving meanwhile is lost');
  again = vx_stop();
  expect_equal(again.stopped, false, 'a second stop does nothing');
  vx_start();
  pause(0.3);
  saved = warning('query', 'vexora:mex:unreadDiscarded');
  restore = onCleanup(@() warning(saved.state, 'vexora:mex:unreadDiscarded'));
  warning('error', 'vexora:mex:unreadDiscarded');   %#ok<CTPCT> raised, so the test sees it
  expect_error(@() vx_stop(), 'vexora:mex:unreadDiscarded');   % discarding unread packets is not silent
  expect_equal(vx_getfield(vx_status(), 'streaming'), false, 'the stream stopped all the same');
end

function reads_without_a_stream()
  expect_error(@() vx_read(), 'vexora:state:notConnected', gateway_text('not_connected'));
  vx_connect('TERN-3F1A');
  t0 = tic;
  b = vx_read(5);
  expect_true(toc(t0) < 1, 'no wait when no packet can come');
  expect_equal(b.available, false, 'nothing to read');
  expect_equal(size(b.data), [numel(b.channels.labels), 0], 'an empty block of the map''s rows');
  b = vx_read(1, 'Duration', 1);
  expect_equal(b.available, false, 'nothing to read for a while either');
  vx_start();
  b = read_for(0.1);
  expect_true(b.available, 'a stream to read');
  vx_stop();
  vx_start();
  b = read_for(0.1);
  expect_equal(b.time(1), 0, 'a new start begins a new clock');
  vx_stop();
end

function start_and_read_arguments()
  expect_error(@() vx_start(), 'vexora:state:notConnected');
  vx_connect('TERN-3F1A');
  expect_error(@() vx_start('BufferChunks', 0), 'vexora:mex:invalidArgument');
  expect_error(@() vx_start('BufferChunks', 2.5), 'vexora:mex:invalidArgument');
  expect_error(@() vx_start('Rate', 500), 'vexora:mex:invalidArgument');
  expect_error(@() vx_start('SampleRate', 1000), 'vexora:sdk:wrongValue');
  vx_start();
  expect_error(@() vx_read(-1), 'vexora:mex:invalidArgument');
  expect_error(@() vx_read('Duraton', 1), 'vexora:mex:invalidArgument');
  expect_error(@() vx_read(1, 'Duration'), 'vexora:mex:invalidArgument');
  expect_error(@() vx_read(1, 'Duration', -2), 'vexora:mex:invalidArgument');
  b = vx_read('Duration', 0.1);
  expect_true(b.available, 'options only');
  expect_equal(size(b.data, 1), numel(b.channels.labels), 'rows as mapped');
  vx_stop();
end

function sdk_faults_during_a_stream()
  vx_connect('TERN-3F1A');
  vx_sim('fault', 'vx_eeg_manager_start_stream', 'status', 1);
  err = expect_error(@() vx_start(), 'vexora:sdk:connection');
  expect_true(strncmp(err.message, 'vx_eeg_manager_start_stream failed with status VX_ERROR_CONNECTION.', 67), ...
              ['the gateway''s sentence first: ' err.message]);
  vx_sim('clear_faults');
  vx_start();
  read_for(0.1);
  pause(0.3);
  expect_equal(vx_sim('drop'), true, 'the link drops');
  b = vx_read(0);
  expect_true(b.available, 'what arrived before the loss can still be read');
  b = vx_read(1, 'Duration', 1);
  expect_equal(b.available, false, 'then nothing more comes');
  expect_error(@() vx_start(), 'vexora:state:notConnected');
  d = vx_connect('TERN-3F1A');
  expect_equal(d.name, 'TERN-3F1A', 'a new connect works after a lost link');
  vx_start();
  time = vx_getfield(read_for(0.1), 'time');
  expect_equal(time(1), 0, 'and a new stream');
  vx_stop();
end

% The usual read is stamped on what it kept of the stream (its map and
% rate): every change between reads must show in the next reads, each read
% checked against the channel map and rate of that moment.
function every_read_after_a_change_describes_the_stream_as_it_is_now()
  % name, what changes between reads, whether a new stream starts
  cases = {
    'rate',                @() restart(@() vx_set_sample_rate(500)),                        true
    'an electrode off',    @() restart(@() vx_set_channel(2, 'Enabled', false)),            true
    'labels mid-stream',   @() relabel(),                                                   false
    'a new stream',        @() restart(@() []),                                             true
    'a reconnect',         @() reconnect('ROOK-08D3'),                                      true
    'a lost link, again',  @() lose_and_reconnect('TERN-3F1A'),                             true
  };
  for k = 1:size(cases, 1)
    [name, change, fresh] = cases{k, :};
    vx_connect('TERN-3F1A');
    vx_start();
    before = usual_reads(3);
    change();
    after = usual_reads(3);
    vx_stop();
    expect_true(before(end).available && all([after.available]), [name ': every read found samples']);
    if ~fresh
      expect_equal(after(1).sample(1), before(end).sample(end) + 1, [name ': the stream goes on']);
      expect_true(after(1).start_time <= before(end).start_time && ...
                  after(1).start_time > before(end).start_time - 0.05, [name ': on its clock']);
    end
    expect_equal(after(1).sample(1) == 0, fresh, [name ': a new stream starts at 0, the same goes on']);
    for b = after
      map = vx_channel_map();
      rate = vx_getfield(vx_status(), 'rate');
      expect_true(isequaln(b.channels, map), [name ': the map of now']);
      expect_equal([size(b.data, 1), b.rate], [numel(map.labels), rate], [name ': its rows and rate']);
      expect_equal(b.time, b.sample / rate, [name ': times on the rate of now']);
      expect_equal(b.sample, b.data(end, :), [name ': positions from the counter']);
      expect_equal(b.dropped_samples, 0, [name ': nothing lost']);
      % a stale start (another stream's) is seconds off; a packet may come
      % a stall of the simulated link (about 0.1 s) late, more under load
      expect_true(abs(b.received_at(end) - b.start_time - (b.time(end) + 1 / rate)) < 0.5, ...
                  [name ': the start time of this stream']);
    end
    joined = [after.sample];
    expect_equal(diff(joined), ones(1, numel(joined) - 1), [name ': positions run on from read to read']);
    vx_disconnect();
  end
end

function relabel()
  map = vx_channel_map();
  count = sum(strcmp(map.kinds, 'EEG'));
  vx_channel_map(arrayfun(@(k) sprintf('L%d', k), 1:count, 'UniformOutput', false));
end

function restart(change)
  vx_stop();
  change();
  vx_start();
end

function reconnect(device)
  vx_stop();
  vx_disconnect();
  vx_connect(device);
  vx_start();
end

function lose_and_reconnect(device)
  vx_sim('drop');
  pause(0.1);
  vx_read(0);   % what arrived before the loss
  vx_connect(device);
  vx_start();
end

% Reads with no options, each after a packet or more came.
function blocks = usual_reads(count)
  blocks = vx_read(1);
  for k = 2:count
    pause(0.12);
    blocks(k) = vx_read();
  end
end

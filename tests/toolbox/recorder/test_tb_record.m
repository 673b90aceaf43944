function tests = test_tb_record()
% TEST_TB_RECORD  The recorder, the plot and the main job's session end to end.
  tests = {@recording_keeps_every_sample_and_its_events, @block_function_annotates_and_stops, ...
           @progress_is_one_line_or_nothing, @recorder_arguments_are_checked, ...
           @early_ends_keep_every_sample, @lost_link_is_restored_with_a_marked_gap, ...
           @plot_saves_a_png, @session_writes_every_file, @widest_device_at_16_khz_to_a_file, ...
           @events_made_while_recording_survive_a_clear, @long_texts_are_shortened_with_one_warning, ...
           @a_burst_of_events_costs_no_sample, @a_recording_kept_in_its_file_is_read_from_it};
end

function expect_whole_counter(recording, what)
  counter = recording.data(strcmp(recording.channels.kinds, 'counter'), :);
  expect_equal(numel(counter), size(recording.data, 2), [what ': one counter row']);
  expect_true(all(diff(counter) == 1), [what ': the sample counter has no gap']);
  expect_equal(recording.sample, counter - counter(1) + recording.sample(1), [what ': positions follow the counter']);
end

function recording_keeps_every_sample_and_its_events()
  vx_connect('TERN-3F1A');
  vx_set_sample_rate(500);
  rec = vx_record(1.5, 'Progress', false, 'Annotations', {0.5, 'first'; 1.0, 'second'});
  expect_equal(rec.rate, 500, 'rate');
  expect_equal(size(rec.data, 1), numel(rec.channels.labels), 'one row per channel');
  expect_true(size(rec.data, 2) >= 600, 'about 1.5 s of samples');
  expect_whole_counter(rec, 'recording');
  expect_equal(rec.time, rec.sample / 500, 'one clock: time is position over rate');
  expect_equal(rec.drops.chunks, 0, 'no drops');
  expect_true(rec.drops.discarded_at_stop >= 0, 'what the stop discarded is counted');
  expect_equal(rec.annotations.text, {'first', 'second'}, 'annotations in order');
  expect_equal(rec.annotations.onset, [0.5, 1.0], 'on exactly their samples');
  expect_equal(rec.annotations.sample, round(rec.annotations.onset * 500), 'onset and position agree');
  expect_true(abs(rec.duration - (rec.time(end) + 1 / 500)) < 1e-9, 'duration');
  expect_equal(rec.device.name, 'TERN-3F1A', 'device name');
  expect_equal(vx_core_mex('is_streaming'), struct('streaming', false), 'the stream is stopped afterwards');
end

function block_function_annotates_and_stops()
  vx_connect();
  rec = vx_record(Inf, 'Progress', false, 'OnBlock', @block_answer);
  expect_true(rec.duration < 5, 'stopped by the block function, long before any limit');
  expect_equal(rec.annotations.text, {'from the block function'}, 'annotated from the block function');
  expect_whole_counter(rec, 'recording');
end

function answer = block_answer(block, elapsed)  %#ok<INUSL>
  % Annotates once after 0.3 s of recording and stops after 0.8 s.
  persistent annotated
  if elapsed < 0.3
    annotated = false;
  end
  answer = [];
  if elapsed >= 0.8
    answer = true;
  elseif elapsed >= 0.3 && ~annotated
    annotated = true;
    answer = 'from the block function';
  end
end

function progress_is_one_line_or_nothing()
  vx_connect();
  shown = evalc('vx_record(0.6, ''ReadTimeout'', 0.05);');
  expect_true(~isempty(strfind(shown, 'recording')), 'the progress line is shown');
  expect_true(~isempty(strfind(shown, 'dropped 0')), 'with the drops');
  expect_true(~isempty(strfind(shown, 'battery')), 'and the battery');
  expect_equal(sum(shown == sprintf('\n')), 1, 'updated in place: one line, ended once');
  quiet = evalc('vx_record(0.3, ''Progress'', false);');
  expect_equal(quiet, '', 'nothing shown when turned off');
end

function recorder_arguments_are_checked()
  % Everything the caller gives is checked before the stream starts: a
  % refused call leaves no stream running and no file behind.
  existing = [tempname() '.edf'];
  fid = fopen(existing, 'w');
  fprintf(fid, 'keep me');
  fclose(fid);
  not_utf8 = char([101 121 101 255 115]);
  if ~exist('OCTAVE_VERSION', 'builtin')
    not_utf8 = char([101 55296 115]);   % a lone surrogate
  end
  invalid = 'vexora:mex:invalidArgument';
  cases = {
    {0}, invalid
    {'x'}, invalid
    {Inf}, invalid
    {NaN}, invalid
    {1, 'Progres', false}, invalid
    {1, 'Annotations', {1, ''}}, invalid
    {1, 'Annotations', {NaN, 'when?'}}, invalid
    {1, 'Annotations', {Inf, 'never'}}, invalid
    {1, 'Annotations', {1, 'at the end'}}, invalid
    {1, 'Annotations', {-0.1, 'before'}}, invalid
    {1, 'Annotations', {0.5, not_utf8}}, invalid
    {1, 'Annotations', {0.5, 'a', 'b'}}, invalid
    {1, 'Annotations', {0.5, repmat('x', 1, 257)}}, invalid
    {1, 'BufferChunks', 0}, invalid
    {1, 'ReadTimeout', -1}, invalid
    {1, 'OnBlock', 'not a function'}, invalid
    {1, 'OnBlock', @(a, b, c) []}, invalid
    {1, 'File', [tempname() '.txt']}, invalid
    {1, 'File', fullfile(tempname(), 'x.edf')}, 'vexora:file:openFailed'
    {1, 'File', existing}, 'vexora:file:exists'
    {1, 'File', existing, 'Overwrite', 'yes'}, invalid
  };
  expect_error(@() vx_record(1, 'Progress', false), 'vexora:state:notConnected');
  vx_connect('TERN-3F1A');
  for k = 1:size(cases, 1)
    expect_error(@() vx_record(cases{k, 1}{:}), cases{k, 2});
    expect_equal(vx_core_mex('is_streaming'), struct('streaming', false), sprintf('case %d: no stream started', k));
  end
  fid = fopen(existing, 'r');
  expect_equal(fread(fid, Inf, 'uint8=>char')', 'keep me', 'a refused file is left alone');
  fclose(fid);
  delete(existing);
  refused = [tempname() '.bdf'];
  vx_sim('fault', 'vx_eeg_manager_start_stream', 'status', 1);
  expect_error(@() vx_record(1, 'Progress', false, 'File', refused), 'vexora:sdk:connection');
  expect_true(~exist(refused, 'file'), 'a stream that does not start leaves no file behind');
  vx_sim('clear_faults');
  vx_core_mex('stop_stream');   % the failed start left its callback registered
  vx_start();
  expect_error(@() vx_record(1, 'Progress', false), 'vexora:state:streaming');
  expect_error(@() vx_start(), 'vexora:state:streaming');
  vx_stop();
end

function f = once_at(seconds, action, answers)
  % An 'OnBlock' function that runs ACTION once, SECONDS into the recording,
  % and with ANSWERS true returns what it gives as the function's answer.
  state = containers.Map();
  state('done') = false;
  if nargin < 3
    answers = false;
  end
  f = @(block, elapsed) run_once(state, elapsed, seconds, action, answers);
end

function answer = run_once(state, elapsed, seconds, action, answers)
  answer = [];
  if elapsed >= seconds && ~state('done')
    state('done') = true;
    if answers
      answer = action();
    else
      action();
    end
  end
end

function no_output(block, elapsed)  %#ok<INUSD>
end

function answer = failing(block, elapsed)  %#ok<INUSD,STOUT>
  error('test:callback', 'a plotting bug');
end

function push_odd_packet()
  vx_sim('push', ones(3, 5));
end

function early_ends_keep_every_sample()
  % Each way a recording can meet trouble keeps every sample that arrived,
  % in the returned struct and in the file, and says how it ended.
  cases = {
    'link lost, no reconnect', {'OnBlock', once_at(0.6, @() vx_sim('drop')), 'Reconnect', false}, 'link lost', @(r) true
    'callback error', {'OnBlock', @failing}, 'duration', @(r) r.callback_errors.count > 0 && ...
                                                             strcmp(r.callback_errors.identifier, 'test:callback')
    'callback without output', {'OnBlock', @no_output}, 'duration', @(r) r.callback_errors.count == 0
    'vx_close from the callback', {'OnBlock', once_at(0.6, @() vx_close())}, 'stopped', @(r) true
    'refused annotation', {'OnBlock', once_at(0.2, @() vx_sim('set', 'calibrating', 1)), ...
                           'Annotations', {0.7, 'refused'}}, 'duration', ...
                          @(r) r.refused_annotations == 1 && isequal(r.annotations.text, {'refused'})
    'odd packet', {'OnBlock', once_at(0.4, @push_odd_packet)}, 'duration', @(r) r.odd_packets == 1
    'failing stop', {'OnBlock', once_at(0.4, @() vx_sim('fault', 'vx_eeg_manager_stop_stream', 'status', 1))}, ...
                    'duration', @(r) ~isempty(r.ended.stop_error)
    'failing listing', {'OnBlock', once_at(0.2, @() vx_sim('fault', 'vx_eeg_manager_get_annotations', 'status', 1)), ...
                        'Annotations', {0.7, 'listed'}}, 'duration', @(r) isequal(r.annotations.text, {'listed'})
    'an event too long for the file', {'OnBlock', once_at(0.3, @() vx_annotate(repmat('ab', 1, 200)))}, ...
                    'duration', @(r) isequal(r.annotations.text, {repmat('ab', 1, 200)})
  };
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  warned = warning('off', 'all');
  restore = onCleanup(@() warning(warned));
  for k = 1:size(cases, 1)
    what = cases{k, 1};
    vx_core_mex('close');
    vx_sim('reset');
    vx_connect('WREN-C40E');
    vx_set_sample_rate(500);
    file = fullfile(folder, sprintf('case%d.edf', k));
    rec = vx_record(1.2, 'Progress', false, 'File', file, 'KeepData', true, cases{k, 2}{:});
    expect_equal(rec.ended.reason, cases{k, 3}, [what ': reason']);
    fn = cases{k, 4};
    expect_true(fn(rec), [what ': what it reports']);
    expect_true(rec.samples >= 250, [what ': samples arrived before the end']);
    expect_equal(numel(rec.sample), rec.samples, [what ': every one kept']);
    expect_equal(rec.sample, 0:rec.samples - 1, [what ': contiguous from 0']);
    expect_whole_counter(rec, what);
    back = vx_load(file);
    expect_equal(back.sample, rec.sample, [what ': the file holds the same samples']);
    expect_true(max(max(abs(back.data - rec.data))) < 0.2, [what ': the same values, within the file''s steps']);
    expect_equal(numel(back.annotations.text), numel(rec.annotations.text), [what ': every event in the file']);
    if isempty(rec.ended.stop_error)
      running = vx_sim('get', 'stream_running');   % [] once the connection is gone
      expect_true(isempty(running) || running == 0, [what ': no stream runs afterwards']);
    end
    vx_sim('clear_faults');
  end
end

function lost_link_is_restored_with_a_marked_gap()
  % A drop 5 s into a 20 s recording: one file, a gap as long as the host's
  % clock saw the link down, samples on both sides intact, and the events
  % from before the drop kept.
  vx_connect('WREN-C40E');
  vx_set_sample_rate(250);
  vx_set_channel(3, 'Gain', 4);
  file = [tempname() '.bdf'];
  cleanup = onCleanup(@() delete(file));
  arrivals = containers.Map();
  arrivals('times') = zeros(0, 3);
  f = @(block, elapsed) watch_and_drop(arrivals, block, elapsed);
  rec = vx_record(20, 'Progress', false, 'File', file, 'KeepData', true, 'OnBlock', f, ...
                  'Annotations', {2, 'before'; 12, 'after'});
  expect_equal(rec.ended.reason, 'duration', 'the recording ran its whole length');
  expect_equal(rec.reconnects, 1, 'one reconnect');
  expect_equal(numel(rec.gaps.onset), 1, 'one gap');
  % The host's view: the last sample before the drop and the first after,
  % from the packets' arrival times.
  seen = arrivals('times');
  jump = find(diff(seen(:, 3)) < 0, 1);   % the counter starts again after the reconnect
  last_before = seen(jump, 1);
  first_after = seen(jump + 1, 1) - seen(jump + 1, 2) / 250;
  expect_true(abs(rec.gaps.duration - (first_after - last_before)) < 0.2, ...
              sprintf('gap %.3f s, the host''s clock %.3f s', rec.gaps.duration, first_after - last_before));
  expect_true(abs(rec.duration - 20) < 1e-9, 'the timeline stays 20 s long');
  expect_true(rec.file_info.record_duration <= 0.5, 'data records of at most 0.5 s: each sample soon on disk');
  before = rec.sample < rec.gaps.onset * 250;
  expect_equal(rec.sample(before), 0:nnz(before) - 1, 'before the gap: contiguous');
  after = rec.sample(~before);
  expect_equal(after, after(1):after(end), 'after the gap: contiguous');
  expect_equal(after(1) - nnz(before), round(rec.gaps.duration * 250), 'the gap is the jump');
  expect_equal(rec.channels.gains(3), 4, 'the gain was restored');
  expect_equal(vx_sim('get', 'channel_gain'), [0 0 2 0 0 0 0 0], 'on the headset too');
  expect_true(all(ismember({'dropping', 'before', 'after'}, rec.annotations.text)), 'events on both sides kept');
  back = vx_load(file);
  expect_equal(back.sample, rec.sample, 'one file holds both sides, the gap left out again');
  expect_true(all(ismember({'dropping', 'before', 'after'}, back.annotations.text)), 'and their events');
  expect_true(max(max(abs(back.data - rec.data))) < 0.1, 'the same values');
end

function answer = watch_and_drop(arrivals, block, elapsed)
  answer = [];
  if ~block.available
    return;
  end
  ends = cumsum(block.chunk_sizes);
  index = block.data(end, ends);
  arrivals('times') = [arrivals('times'); block.received_at(:), block.chunk_sizes(:), index(:)];
  if elapsed >= 5 && ~isKey(arrivals, 'dropped')
    arrivals('dropped') = true;
    vx_annotate('dropping');
    vx_sim('drop');
  end
end

function plot_saves_a_png()
  vx_connect('WREN-C40E');
  rec = vx_record(1, 'Progress', false, 'Annotations', {0.4, 'mark'});
  file = [tempname() '.png'];
  notes = {'Octave:gnuplot-graphics', 'print:nogs'};   % the notes it silences while it draws
  before = cellfun(@warning_state, notes, 'UniformOutput', false);
  fig = vx_plot_recording(rec, 'File', file);
  close(fig);
  after = cellfun(@warning_state, notes, 'UniformOutput', false);
  expect_equal(after, before, 'the warnings it silenced are as they were');
  expect_true(all(strcmp(before, 'on')), 'and they were on, so a switch-off would show');
  info = dir(file);
  expect_true(~isempty(info) && info.bytes > 5000, 'a PNG was written');
  fid = fopen(file, 'r');
  magic = fread(fid, 8, 'uint8=>double')';
  fclose(fid);
  delete(file);
  expect_equal(magic, [137 80 78 71 13 10 26 10], 'the PNG signature');
  expect_error(@() vx_plot_recording(rec, 'Sekonds', 2), 'vexora:mex:invalidArgument');
end

function state = warning_state(id)
  query = warning('query', id);
  state = query.state;
end

function session_writes_every_file()
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', '..', 'examples'));
  folder = tempname();
  shown = evalc('summary = record_session('''', 1, 250, folder);');
  expect_true(~isempty(strfind(shown, 'files written to')), 'the summary ends the session');
  expect_equal(summary.rate, 250, 'rate');
  expect_equal(summary.dropped_chunks, 0, 'no drops');
  for k = 1:numel(summary.files)
    info = dir(summary.files{k});
    expect_true(~isempty(info) && info.bytes > 0, ['written: ' summary.files{k}]);
  end
  back = vx_load(summary.files{3});
  expect_equal(size(back.data, 2), summary.samples, 'the MAT file holds every sample');
  rmdir(folder, 's');
end

function widest_device_at_16_khz_to_a_file()
  % 39 channels at 16000 Hz for two minutes into a BDF+ file: it ends when
  % its time is up, nothing is dropped, and the file holds every position.
  vx_connect('LYX-91E4');
  vx_set_sample_rate(16000);
  file = [tempname() '.bdf'];
  cleanup = onCleanup(@() delete(file));
  began = tic;
  rec = vx_record(120, 'Progress', false, 'File', file, 'Annotations', {2, 'two'; 5, 'five'; 8, 'eight'});
  took = toc(began);
  expect_true(took < 130, sprintf('the recording ended (%.1f s for 120 s)', took));
  expect_equal(rec.ended.reason, 'duration', 'its duration ended it');
  expect_equal(rec.drops.chunks, 0, 'no drops');
  expect_equal(rec.samples, 120 * 16000, 'every position');
  expect_equal(size(rec.data), [39 0], 'the samples are in the file, not in memory');
  back = vx_load(file);
  expect_equal(size(back.data), [39, 120 * 16000], 'the file holds two minutes');
  expect_whole_counter(back, 'file');
  expect_equal(rec.annotations.sample, [2 5 8] * 16000, 'scheduled events on their samples');
  expect_true(max(abs(back.annotations.onset - [2 5 8])) <= 1 / 16000, 'and so in the file');
end

function events_made_while_recording_survive_a_clear()
  % The block function makes events of every kind while the young clock fit
  % still keeps them waiting, then clears the list and asks for it: the
  % recording runs to its end and keeps each event once, in the struct and
  % the file; the list the user sees holds only what came after the clear.
  vx_connect('TERN-3F1A');
  vx_set_sample_rate(500);
  file = [tempname() '.bdf'];
  cleanup = onCleanup(@() delete(file));
  rec = vx_record(2.5, 'Progress', false, 'File', file, 'OnBlock', @clear_while_waiting, ...
                  'Annotations', {0.2, 'row early'; 2.0, 'row late'});
  expect_equal(rec.ended.reason, 'duration', 'the recording ran to its end');
  expect_equal(rec.samples, 1250, 'every sample');
  expect_equal(rec.callback_errors.count, 0, 'nothing the block function did failed');
  made = {'made now', 'given a time', 'on a sample', 'returned', 'row early', 'row late', 'after the clear'};
  expect_equal(sort(rec.annotations.text), sort(made), 'each event of the recording once');
  on_sample = strcmp(rec.annotations.text, 'on a sample');
  expect_equal(rec.annotations.sample(on_sample), 100, 'the sample event on its sample');
  back = vx_load(file);
  expect_equal(sort(back.annotations.text), sort(made), 'each event once in the file');
  listed = vx_annotations();
  expect_equal(sort(listed.text), {'after the clear', 'row late'}, 'the list holds what came after the last clear');
end

function answer = clear_while_waiting(block, elapsed)  %#ok<INUSL>
  persistent stage
  if elapsed < 0.15 || isempty(stage)
    stage = 0;
  end
  answer = [];
  if stage == 0 && elapsed >= 0.3
    stage = 1;
    vx_annotate('made now');
    vx_annotate('given a time', 'At', vx_clock() - 0.05);
    vx_annotate('on a sample', 'Sample', 100);
    vx_clear_annotations();
    listed = vx_annotations();
    if ~isempty(listed.text)
      error('test:notCleared', 'the list is not empty after the clear');
    end
    answer = 'returned';
  elseif stage == 1 && elapsed >= 0.9
    stage = 2;
    vx_clear_annotations();
    vx_annotate('after the clear');
  end
end

function long_texts_are_shortened_with_one_warning()
  vx_connect('TERN-3F1A');
  file = [tempname() '.edf'];
  cleanup = onCleanup(@() delete(file));
  long = arrayfun(@(k) [sprintf('%02d ', k) repmat('x', 1, 300)], 1:12, 'UniformOutput', false);
  shown = evalc('rec = vx_record(1, ''Progress'', false, ''File'', file, ''OnBlock'', once_at(0.3, @() long, true));');
  expect_equal(numel(strfind(shown, 'longer than the file takes')), 1, 'one warning for the recording');
  expect_true(~isempty(strfind(shown, '12 annotation texts')), 'the warning counts them');
  expect_equal(sort(rec.annotations.text), long, 'the recording keeps them whole');
  back = vx_load(file);
  expect_equal(numel(back.annotations.text), 12, 'every one in the file');
  expect_true(all(cellfun(@(t) numel(t) <= 256 && strcmp(t(end - 2:end), '...'), back.annotations.text)), ...
              'shortened in the file, marked');
end

function a_burst_of_events_costs_no_sample()
  % 200 events a read, 2000 a second, far beyond what the file's records
  % hold as they go: the stream is read to its last position, the file is
  % as long as the recording, and every event is in it or in its sidecar.
  vx_connect(device_of_model('LYX'));
  vx_set_sample_rate(1000);
  file = [tempname() '.bdf'];
  cleanup = onCleanup(@() delete_files({file, [file '.events.tsv']}));
  began = tic;
  rec = vx_record(5, 'Progress', false, 'File', file, 'OnBlock', @(block, elapsed) burst(elapsed, 5));
  expect_equal(rec.ended.reason, 'duration', 'ended by its duration');
  expect_equal(rec.ended.message, 'Recorded 5 s.', 'by the stream''s last position, not the host''s clock');
  expect_true(toc(began) < 5 + 3, 'the recorder kept up with the stream');
  expect_equal(rec.samples, 5000, 'every sample');
  expect_true(numel(rec.annotations.text) > 5000, 'the burst is in the recording');
  back = vx_load(file);
  expect_true(back.duration <= 5 + rec.file_info.record_duration + 1e-9, 'end padding of one record at most');
  expect_equal(sort(back.annotations.text), sort(rec.annotations.text), 'every event in the file or its sidecar');
end

function answer = burst(elapsed, duration)
  answer = arrayfun(@(k) sprintf('burst %.3f %d', elapsed, k), 1:200, 'UniformOutput', false);
  if elapsed > duration + 3
    answer = true;   % a recorder that fell behind stops here instead of hanging the test
  end
end

function name = device_of_model(model)
  found = vx_scan();
  names = {found.name};
  name = names{find(strncmp(names, model, numel(model)), 1)};
end

function a_recording_kept_in_its_file_is_read_from_it()
  % A recording of 'File' keeps no samples in memory; whatever takes a
  % recording reads them from its file, never treats it as empty.
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  vx_connect('LYX-91E4');
  vx_sim('set', 'electrode_contact', 'good off');
  file = fullfile(folder, 'kept.bdf');
  rec = vx_record(2, 'File', file, 'Progress', false);
  expect_true(isempty(rec.sample), 'the recording kept its samples in its file only');
  back = vx_load(file);
  expect_true(numel(back.sample) >= 1.8 * back.rate, sprintf('the file holds the samples (%d)', numel(back.sample)));
  vx_save(rec, fullfile(folder, 'copy.edf'));
  copy = vx_load(fullfile(folder, 'copy.edf'));
  expect_equal(copy.sample, back.sample, 'vx_save writes the file''s samples');
  EEG = vx_to_eeglab(rec);
  expect_equal(size(EEG.data, 2), size(vx_to_eeglab(back).data, 2), 'vx_to_eeglab takes the file''s samples');
  data = vx_to_fieldtrip(rec);
  expect_equal(sum(cellfun(@(t) size(t, 2), data.trial)), numel(back.sample), 'vx_to_fieldtrip takes them too');
  from_rec = vx_signal_quality(rec);
  from_file = vx_signal_quality(file);
  expect_equal(from_rec.verdicts, from_file.verdicts, 'the signal check judges the file''s samples');
  expect_true(~strcmp(from_rec.verdicts{2}, 'good'), 'the electrode off is not called good');
  fig = vx_plot_recording(rec, 'Seconds', 1);
  drawn = findobj(fig, 'Type', 'line');
  expect_true(any(arrayfun(@(h) numel(get(h, 'XData')) > 100, drawn)), 'vx_plot_recording draws the file''s samples');
  close(fig);
  fig = vx_plot_spectrum(rec);
  expect_true(~isempty(findobj(fig, 'Type', 'line')), 'vx_plot_spectrum draws the file''s spectra');
  close(fig);
end

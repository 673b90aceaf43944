function tests = test_record()
% TEST_RECORD  The recorder, the plot and the main job's session end to end.
  tests = {@recording_keeps_every_sample_and_its_events, @block_function_annotates_and_stops, ...
           @progress_is_one_line_or_nothing, @recorder_arguments_are_checked, ...
           @plot_saves_a_png, @session_writes_every_file, @widest_device_at_16_khz_for_a_minute};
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
  expect_true(all(abs(rec.annotations.onset - [0.5, 1.0]) < 0.3), 'placed near their times');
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
  cases = {
    {0}, 'vexora:mex:invalidArgument';
    {'x'}, 'vexora:mex:invalidArgument';
    {Inf}, 'vexora:mex:invalidArgument';
    {1, 'Progres', false}, 'vexora:mex:invalidArgument';
    {1, 'Annotations', {1, ''}}, 'vexora:mex:invalidArgument';
    {1, 'BufferChunks', 0}, 'vexora:mex:invalidArgument';
  };
  for k = 1:size(cases, 1)
    expect_error(@() vx_record(cases{k, 1}{:}), cases{k, 2});
  end
  expect_error(@() vx_record(1, 'Progress', false), 'vexora:state:notConnected');
end

function plot_saves_a_png()
  vx_connect('WREN-C40E');
  rec = vx_record(1, 'Progress', false, 'Annotations', {0.4, 'mark'});
  file = [tempname() '.png'];
  fig = vx_plot_recording(rec, 'File', file);
  close(fig);
  info = dir(file);
  expect_true(~isempty(info) && info.bytes > 5000, 'a PNG was written');
  fid = fopen(file, 'r');
  magic = fread(fid, 8, 'uint8=>double')';
  fclose(fid);
  delete(file);
  expect_equal(magic, [137 80 78 71 13 10 26 10], 'the PNG signature');
  expect_error(@() vx_plot_recording(rec, 'Sekonds', 2), 'vexora:mex:invalidArgument');
end

function session_writes_every_file()
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'examples'));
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

function widest_device_at_16_khz_for_a_minute()
  % 39 channels at 16000 Hz for 60 s: nothing dropped, nothing missing.
  vx_connect('LYX-91E4');
  vx_set_sample_rate(16000);
  rec = vx_record(60, 'Progress', false);
  expect_equal(rec.drops.chunks, 0, 'no drops');
  expect_equal(size(rec.data, 1), 39, 'every channel');
  expect_true(size(rec.data, 2) >= 59 * 16000, 'a minute of samples');
  expect_whole_counter(rec, '16 kHz recording');
end

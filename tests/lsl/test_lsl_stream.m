function tests = test_lsl_stream()
% TEST_LSL_STREAM  The headset's stream reaches LSL's consumers whole and on time.
%   The first five share one minute of streaming (LSL_MINUTE_RUN).
  tests = {@a_liblsl_consumer_receives_every_sample_at_its_true_time, ...
           @liblsl_matlab_receives_every_sample_at_its_true_time, ...
           @the_description_names_every_channel, @a_busy_matlab_does_not_stall_the_outlet, ...
           @markers_from_another_program_arrive_at_their_sent_times, ...
           @annotations_go_out_as_markers_at_their_times, @markers_from_another_program_land_in_the_recording, ...
           @a_float32_outlet_carries_the_values_as_singles, ...
           @a_second_open_is_refused_and_close_ends_it, @the_reference_lists_the_results_with_liblsl_in_order};
end

function check_every_sample(run, values, stamps, truth, who)
  counter = values(end, :);
  expected = 0:max(run.read(end, :));
  expect_equal(counter, expected, sprintf('%s: every sample, in order, none missing', who));
  expect_true(numel(counter) >= run.seconds * run.rate * 0.98, sprintf('%s: a minute of samples', who));
  [~, at] = ismember(counter, run.read(end, :));
  expect_true(all(at > 0), sprintf('%s: each sample is one vx_read returned', who));
  expect_true(isequal(values, run.read(run.eeg_rows, at)), ...
              sprintf('%s: the EEG rows and the counter, the values vx_read returned', who));
  steps = diff(stamps);
  fprintf('    %s: smallest step between stamps %.3f ms (the period %.3f ms)\n', who, 1000 * min(steps), 1000 / run.rate);
  expect_true(all(steps > 0), sprintf('%s: the stamps never go back, nor stand still', who));
  err = abs(stamps - truth);
  sorted = sort(err);
  p99 = sorted(ceil(0.99 * numel(sorted)));
  fprintf('    %s: %d samples, stamp error median %.3f ms, p99 %.3f ms, max %.3f ms\n', who, numel(counter), ...
          1000 * median(err), 1000 * p99, 1000 * sorted(end));
  % Within 0.2 ms on a quiet machine; a minute beside the test command's
  % compilers on two cores has seen 0.73 ms, the fit's arrivals delayed by
  % the load. The XDF test holds LabRecorder's file to 0.5 ms.
  expect_true(p99 < 1e-3, sprintf('%s: stamps within 1 ms of the truth at p99, as pushed (%.3f ms)', who, 1000 * p99));
  first = err(1:min(100, end));
  fprintf('    %s: the first 100 stamps at most %.3f ms from the truth\n', who, 1000 * max(first));
end

function a_liblsl_consumer_receives_every_sample_at_its_true_time()
  run = lsl_minute_run();
  check_every_sample(run, run.consumer, run.consumer_stamps, run.consumer_truth, 'liblsl consumer');
  expect_equal(run.pushed.samples_pushed, size(run.read, 2), 'the outlet pushed every sample');
end

function liblsl_matlab_receives_every_sample_at_its_true_time()
  run = lsl_minute_run();
  check_every_sample(run, run.octave, run.octave_stamps, run.octave_truth, 'lsl_inlet');
end

function the_description_names_every_channel()
  run = lsl_minute_run();
  eeg = numel(run.eeg_rows) - 1;
  for d = {run.consumer_desc, run.octave_desc}
    desc = d{1};
    expect_equal(desc.labels, run.map.labels(run.eeg_rows), 'the labels of the EEG rows and the counter, in order');
    expect_equal(desc.units, [repmat({'microvolts'}, 1, eeg), {'samples'}], 'their units, as the conventions spell them');
    expect_equal(desc.types, [repmat({'EEG'}, 1, eeg), {'MISC'}], 'their types');
    expect_equal(desc.manufacturer, 'Vexora', 'the manufacturer');
    expect_equal(desc.model, 'LYX', 'the model');
  end
  expect_equal(numel(run.map.labels), 39, 'LYX: 32 EEG rows, 6 of motion, the counter');
end

function a_busy_matlab_does_not_stall_the_outlet()
  run = lsl_minute_run();
  packet_s = run.samples_per_packet / run.rate;
  counter = run.consumer(end, :);
  [~, at] = ismember(counter, run.read(end, :));
  delay = run.consumer_arrival - run.read_arrival(at);   % from the gateway's intake to the consumer
  during = run.consumer_arrival >= run.busy(1) & run.consumer_arrival <= run.busy(2);
  arrivals = unique(run.consumer_arrival(during));
  intake = unique(run.read_arrival(run.read_arrival >= run.busy(1) & run.read_arrival <= run.busy(2)));
  fprintf(['    busy %.2f s: %d deliveries, longest gap %.1f ms (the link''s own longest %.1f ms), ' ...
           'delay from the gateway''s intake at most %.2f ms\n'], diff(run.busy), numel(arrivals), ...
          1000 * max(diff(arrivals)), 1000 * max(diff(intake)), 1000 * max(delay(during)));
  expect_true(diff(run.busy) >= 5, 'MATLAB was busy for 5 s');
  expect_true(max(delay(during)) < 2 * packet_s, 'every packet reached the consumer within two packets');
  expect_true(max(diff(arrivals)) <= max(diff(intake)) + 2 * packet_s, ...
              'no gap at the consumer beyond the link''s own and two packets');
end

function markers_from_another_program_arrive_at_their_sent_times()
  run = lsl_minute_run();
  expect_equal(run.markers.texts, run.sent.texts, 'every marker sent, in order');
  err = abs(run.markers.times - run.sent.stamps);   % the sender stamps on its liblsl clock, this machine's
  fprintf('    %d markers, time error at most %.3f ms\n', numel(err), 1000 * max(err));
  expect_true(max(err) < 1e-3, 'on the host clock within 1 ms of when they were sent');
  expect_equal(run.markers.sent_times, run.sent.stamps, 'the sender''s own stamps');
end

function annotations_go_out_as_markers_at_their_times()
  run = lsl_minute_run();
  expect_equal(run.note_texts, {run.notes.text}, 'each annotation, once, in order');
  expect_true(all(run.note_stamps >= [run.notes.before] - 1e-4 & run.note_stamps <= [run.notes.after] + 1e-4), ...
              'stamped when it was made');
  expect_equal(run.pushed.markers_pushed, numel(run.notes), 'counted');
end

function a_float32_outlet_carries_the_values_as_singles()
  f = lsl_fixture();
  vx_connect('LYX-91E4');
  outlet = vx_lsl_open('Format', 'float32', 'Name', 'LYX single', 'SampleRate', 1000, 'Library', f.liblsl);
  expect_equal(outlet.format, 'float32', 'the format');
  lib = lsl_loadlib();
  found = lsl_resolve_byprop(lib, 'name', 'LYX single', 1, 30);
  expect_equal(found{1}.channel_format(), 'cf_float32', 'LSL''s float32');
  inlet = lsl_inlet(found{1});
  inlet.open_stream(30);
  vx_start();
  b = vx_read(1, 'Duration', 2);
  vx_stop();
  vx_lsl_close();
  pause(0.3);
  [chunk, ~] = inlet.pull_chunk();
  [~, at] = ismember(chunk(end, :), b.data(end, :));
  expect_true(numel(at) >= 1900 && all(at > 0), 'the samples read');
  rows = [find(strcmp(b.channels.kinds, 'EEG')), size(b.data, 1)];
  expect_equal(chunk, double(single(b.data(rows, at))), 'each value of the EEG rows and the counter as the nearest single');
end

function a_second_open_is_refused_and_close_ends_it()
  f = lsl_fixture();
  vx_connect('TERN-3F1A');
  vx_lsl_open('Library', f.liblsl);
  expect_error(@() vx_lsl_open('Library', f.liblsl), 'vexora:lsl:alreadyOpen');
  status = vx_core_mex('lsl_status');
  expect_true(status.outlet_open && status.library_loaded, 'open, the library loaded');
  closed = vx_lsl_close();
  expect_true(closed.closed, 'closed');
  again = vx_lsl_close();
  expect_true(~again.closed, 'nothing left to close');
  status = vx_core_mex('lsl_status');
  expect_true(~status.outlet_open, 'the status says so');
end

function the_reference_lists_the_results_with_liblsl_in_order()
  % docs/commands.md's tables of the results only liblsl can give (the
  % others are checked in the Octave tier's test_help).
  run = lsl_minute_run();
  expect_equal(reference_fields('lsl_status'), fieldnames(run.status_open)', 'lsl_status, with the outlet open');
  expect_equal(reference_fields('lsl_status'), fieldnames(run.outlet)', 'lsl_open returns what lsl_status does');
  expect_equal(reference_fields('lsl_markers'), fieldnames(run.markers_raw)', 'lsl_markers');
  subscribe = reference_fields('lsl_subscribe');
  expect_equal(subscribe(2:end), fieldnames(run.subscription)', 'lsl_subscribe (vx_lsl_subscribe drops subscribed)');
  expect_true(run.status_open.outlet_open && run.status_open.subscribed, 'the status of an open outlet and a subscription');
  expect_equal(run.status_open.subscribed_name, 'LabStimuli', 'the stream subscribed to');
end

function names = reference_fields(command)
  % The field column of the first table under the command's heading.
  here = fileparts(mfilename('fullpath'));
  lines = strsplit(fileread(fullfile(fileparts(fileparts(here)), 'docs', 'commands.md')), sprintf('\n'));
  at = find(strcmp(lines, ['### `' command '`']), 1);
  names = {};
  in_table = false;
  for k = at + 1:numel(lines)
    field = regexp(lines{k}, '^\| `(\w+)` \|', 'tokens', 'once');
    if ~isempty(field)
      in_table = true;
      names{end + 1} = field{1}; %#ok<AGROW>
    elseif in_table || strncmp(lines{k}, '### ', 4)
      return;
    end
  end
end

function markers_from_another_program_land_in_the_recording()
  % A stimulus program's markers through 'Markers': each on the sample the
  % headset took when it was sent, in the recording and in its file.
  f = lsl_fixture();
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  sender = lsl_start_program('lsl_marker_sender', {'RecordStimuli', '8', '0.5', 'recorded'});
  file = fullfile(f.work, 'markers.bdf');
  rec = vx_record(7, 'Progress', false, 'File', file, 'Overwrite', true, ...
                  'Markers', {'Name', 'RecordStimuli', 'Timeout', 30, 'Library', f.liblsl});
  sent = lsl_read_sent([sender '.sent']);
  expect_equal(rec.lsl_markers, 8, 'every marker received');
  [found, at] = ismember(sent.texts, rec.annotations.text);
  expect_true(all(found), 'every marker is an event of the recording');
  % One sent before the recording's first sample sits at its start, marked.
  during = sent.stamps >= vx_sim('sample_clock', 0);
  expect_true(sum(during) >= 6, sprintf('most markers came during the recording (%d)', sum(during)));
  expect_true(all(~rec.annotations.well_placed(at(~during))), 'those before its start are marked');
  err = vx_sim('sample_clock', rec.annotations.onset(at(during)) * 1000) - sent.stamps(during);
  fprintf('    %d markers in the recording, placed at most %.3f ms from when they were sent\n', numel(err), 1e3 * max(abs(err)));
  expect_true(max(abs(err)) <= 1e-3, 'each on the sample taken when it was sent, within 1 ms');
  back = vx_load(file);
  [found, in_file] = ismember(sent.texts, back.annotations.text);
  expect_true(all(found), 'and in the file');
  expect_true(max(abs(back.annotations.onset(in_file) - rec.annotations.onset(at))) < 1e-6, 'at the same onsets');
  expect_error(@() vx_lsl_markers(), 'vexora:lsl:notSubscribed');
end

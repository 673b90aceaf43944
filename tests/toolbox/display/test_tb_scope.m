function tests = test_tb_scope()
% TEST_TB_SCOPE  The live view shows the stream as it is: traces, verdicts, annotations, no drops.
%   Run on a virtual display with Octave's own toolkit (tests/toolbox/CMakeLists.txt);
%   the screenshots go to the folder VX_SCOPE_SHOTS names, for review.
  tests = {@the_view_holds_the_last_seconds_and_colours_labels_by_verdict, ...
           @as_the_recorders_callback_it_shows_annotations_and_spares_the_recording, ...
           @at_16_kHz_on_the_widest_device_no_chunk_is_dropped};
end

function file = shot(name)
  folder = getenv('VX_SCOPE_SHOTS');
  if isempty(folder)
    folder = tempdir();
  end
  file = fullfile(folder, [name '.png']);
end

function the_view_holds_the_last_seconds_and_colours_labels_by_verdict()
  vx_sim('set', 'electrode_contact', 'good poor off good good good flat');
  vx_connect('ROOK-08D3');
  s = vx_scope('Duration', 3, 'Seconds', 2, 'Spectrum', true, 'Visible', false);
  closer = onCleanup(@() close(s.figure));
  expect_equal(s.ended, 'duration', 'it ended with its duration');
  expect_true(s.frames >= 10, sprintf('frames were drawn (%d)', s.frames));
  truth = strsplit(vx_sim('get', 'electrode_contact'), ' ');
  colours = struct('good', [0, 0.55, 0], 'poor', [0.9, 0.5, 0], 'bad', [0.85, 0, 0]);
  expected = struct('good', 'good', 'poor', 'poor', 'off', 'bad', 'flat', 'bad');
  labels = findobj(s.figure, 'Tag', 'vx_scope_label');
  traces = findobj(s.figure, 'Tag', 'vx_scope_trace');
  expect_equal(numel(labels), 8, 'one label per EEG channel');
  expect_equal(numel(traces), 8, 'one trace per EEG channel');
  for k = 1:numel(labels)
    c = find(strcmp(s.quality.labels, get(labels(k), 'UserData')));
    verdict = expected.(truth{c});
    expect_equal(s.quality.verdicts{c}, verdict, [s.quality.labels{c} ': the verdict the contact calls for']);
    expect_equal(get(labels(k), 'Color'), colours.(verdict), [s.quality.labels{c} ': its label''s colour']);
  end
  x = get(traces(1), 'XData');
  expect_true(x(end) <= 0 && x(end) > -0.05 && x(1) < -1.9 && x(1) >= -2, ...
              sprintf('the trace spans the last 2 s (%.3f to %.3f)', x(1), x(end)));
  expect_true(all(isfinite(get(traces(1), 'YData'))), 'no break without a drop');
  expect_true(s.samples >= 2.5 * 250, sprintf('the stream was read (%d samples)', s.samples));
  print(s.figure, shot('scope-rook'), '-dpng', '-r80');
end

function as_the_recorders_callback_it_shows_annotations_and_spares_the_recording()
  vx_connect('TERN-3F1A');
  view = vx_scope('callback', 'Seconds', 3, 'Visible', false);
  fig = findobj(0, 'Tag', 'vx_scope');
  closer = onCleanup(@() close(fig(ishandle(fig))));
  rec = vx_record(3, 'OnBlock', view, 'Progress', false, 'Annotations', {1.5, 'eyes closed'});
  expect_equal(rec.ended.reason, 'duration', 'the recording ran its course');
  expect_equal(rec.callback_errors.count, 0, 'the view raised nothing');
  marks = findobj(fig, 'Tag', 'vx_scope_annotation');
  expect_equal(numel(marks), 1, 'the annotation placed shows');
  expect_equal(get(marks, 'UserData'), 'eyes closed', 'with its text');
  % At 250 Hz the 3 s span is 750 points, drawn as they are: each trace is
  % the recording's samples of its channel, about their median, over a
  % span ending within the last frames.
  traces = findobj(fig, 'Tag', 'vx_scope_trace');
  for k = 1:numel(traces)
    row = find(strcmp(rec.channels.labels, get(traces(k), 'UserData')));
    y = get(traces(k), 'YData');
    y = y - median(y);
    found = false;
    for last = numel(rec.sample):-1:numel(rec.sample) - 100
      x = rec.data(row, last - numel(y) + 1:last);
      if max(abs((x - median(x)) - y)) < 1e-6
        found = true;
        break;
      end
    end
    expect_true(found, [get(traces(k), 'UserData') ': the trace holds the recording''s last 3 s']);
  end
  print(fig, shot('scope-tern-recording'), '-dpng', '-r80');
  close(fig);
  rec = vx_record(1, 'OnBlock', view, 'Progress', false);
  expect_equal([rec.callback_errors.count, rec.samples], [0, 250], 'a closed view leaves the recording alone');
end

function at_16_kHz_on_the_widest_device_no_chunk_is_dropped()
  vx_connect('LYX-91E4');
  vx_set_sample_rate(16000);
  s = vx_scope('Duration', 30, 'Spectrum', true, 'Visible', false);
  closer = onCleanup(@() close(s.figure));
  expect_equal([s.dropped_chunks, s.dropped_samples], [0, 0], 'nothing dropped');
  expect_true(s.samples >= 29 * 16000, sprintf('every sample read (%d)', s.samples));
  fprintf('    LYX at 16 kHz: %.1f frames/s over %.1f s\n', s.frame_rate, s.seconds);
  print(s.figure, shot('scope-lyx-16k'), '-dpng', '-r80');
end

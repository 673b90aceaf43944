function tests = test_tb_scope()
% TEST_TB_SCOPE  The live view shows the stream as it is: traces, verdicts, annotations, no drops.
%   Run on a virtual display with Octave's own toolkit (tests/toolbox/CMakeLists.txt);
%   the screenshots go to the folder VX_SCREENSHOTS names, for review.
  tests = {@the_view_holds_the_last_seconds_and_colours_labels_by_verdict, ...
           @as_the_recorders_callback_it_shows_annotations_and_spares_the_recording, ...
           @at_16_kHz_on_the_widest_device_no_chunk_is_dropped, ...
           @after_a_lost_link_events_breaks_and_lanes_stay_on_the_recordings_clock, ...
           @each_lane_takes_the_row_of_its_label};
end

function file = shot(name)
  folder = getenv('VX_SCREENSHOTS');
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
  window = get(findobj(s.figure, 'Tag', 'vx_scope_traces'), 'XLim');
  x = get(traces(1), 'XData') - window(2);
  expect_true(x(end) <= 0 && x(end) > -0.05 && x(1) < -1.9 && x(1) >= -2, ...
              sprintf('the trace spans the last 2 s (%.3f to %.3f)', x(1), x(end)));
  expect_true(all(isfinite(get(traces(1), 'YData'))), 'no break without a drop');
  expect_true(s.samples >= 2.5 * 250, sprintf('the stream was read (%d samples)', s.samples));
  spectrum_is_readable(s.figure, s.quality.labels, {'C3', 'O1'});
  print(s.figure, shot('scope-rook-rail-electrode'), '-dpng', '-r96');
end

% The spectrum panel of a view whose channels RAILED are at the rail or
% held flat: its range is the other channels', decades labelled, a legend
% names every channel, and its axis label keeps clear of the traces.
function spectrum_is_readable(fig, labels, railed)
  panel = findobj(fig, 'Tag', 'vx_scope_spectrum');
  limits = get(panel, 'YLim');
  expect_true(limits(2) - limits(1) >= 2 && limits(2) - limits(1) <= 8, ...
              sprintf('the spectrum spans 2 to 8 decades (%g to %g)', limits(1), limits(2)));
  expect_true(numel(get(panel, 'YTick')) <= 9, sprintf('%d tick labels', numel(get(panel, 'YTick'))));
  for h = findobj(panel, 'Tag', 'vx_scope_spectrum_trace')'
    y = get(h, 'YData');
    label = get(h, 'UserData');
    expect_true(all(y >= limits(1) & y <= limits(2)), [label ': drawn within the range']);
    if ~any(strcmp(label, railed))
      expect_true(median(y) > limits(1) + 0.5 && median(y) < limits(2) - 0.5, ...
                  sprintf('%s: its spectrum lies inside the range, not at its edge (%.2f)', label, median(y)));
    end
  end
  key = findobj(fig, 'Tag', 'vx_scope_legend');
  expect_equal(numel(key), 1, 'the spectrum has a legend');
  names = get(key, 'String');
  expect_equal(sort(names(:))', sort(labels(:))', 'naming every channel');
  traces_box = pixel_box(findobj(fig, 'Tag', 'vx_scope_traces'));
  label = get(panel, 'YLabel');
  set(label, 'Units', 'pixels');
  extent = get(label, 'Extent');
  panel_box = pixel_box(panel);
  left = panel_box(1) + extent(1);
  expect_true(left > traces_box(1) + traces_box(3), ...
              sprintf('the axis label (from %.0f px) is clear of the traces (to %.0f px)', left, ...
                      traces_box(1) + traces_box(3)));
end

function box = pixel_box(axes_handle)
  units = get(axes_handle, 'Units');
  set(axes_handle, 'Units', 'pixels');
  box = get(axes_handle, 'Position');
  set(axes_handle, 'Units', units);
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
  print(fig, shot('scope-tern-250hz-recording'), '-dpng', '-r96');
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
  % Its 32 lanes: each at least 15 pixels, each trace about its own.
  traces_box = pixel_box(findobj(s.figure, 'Tag', 'vx_scope_traces'));
  traces = findobj(s.figure, 'Tag', 'vx_scope_trace');
  expect_equal(numel(traces), 32, 'one trace per EEG row');
  lane = traces_box(4) / (numel(traces) + 1);
  expect_true(lane >= 15, sprintf('each lane is %.1f pixels tall', lane));
  print(s.figure, shot('scope-lyx-16k'), '-dpng', '-r96');
end

function after_a_lost_link_events_breaks_and_lanes_stay_on_the_recordings_clock()
  % ROOK's C3 at the rail until the link drops, re-seated while it is down
  % (a contact applies from the next start); events before, at and after
  % the break. Two views watch it: the default 5 s and one of 10 s.
  vx_sim('set', 'electrode_contact', 'good good off');
  vx_connect('ROOK-08D3');
  short = vx_scope('callback', 'Visible', false);
  long = vx_scope('callback', 'Seconds', 10, 'Visible', false);
  figures = findobj(0, 'Tag', 'vx_scope');
  closer = onCleanup(@() close(figures(ishandle(figures))));
  dropped = containers.Map({'done'}, {false});
  rec = vx_record(9, 'OnBlock', @(b, e) watch_and_drop(short, long, dropped, b, e), 'Progress', false, ...
                  'Annotations', {1, 'before'; 6.5, 'after'; 8.4, 'late'});
  expect_equal([rec.reconnects, numel(rec.gaps.onset)], [1, 1], 'the link was lost once and restored');
  expect_equal(rec.callback_errors.count, 0, 'the views raised nothing');
  expect_true(all(ismember({'before', 'dropping', 'after', 'late', 'restored'}, rec.annotations.text)), ...
              'the recording holds every event');
  for fig = figures(:)'
    axes_handle = findobj(fig, 'Tag', 'vx_scope_traces');
    window = get(axes_handle, 'XLim');
    name = sprintf('%g s view', window(2) - window(1));
    inside = rec.annotations.onset >= window(1) & rec.annotations.onset <= window(2);
    marks = findobj(fig, 'Tag', 'vx_scope_annotation');
    shown = arrayfun(@(h) get(h, 'UserData'), marks, 'UniformOutput', false);
    expect_equal(sort(shown(:))', sort(rec.annotations.text(inside)), [name ': the events in its window show']);
    for k = find(inside)
      x = get(marks(strcmp(shown, rec.annotations.text{k})), 'XData');
      expect_true(abs(x(1) - rec.annotations.onset(k)) <= 2 / rec.rate + rec.annotations.uncertainty_s(k), ...
                  sprintf('%s: "%s" drawn at %.3f s, the recording has it at %.3f s', name, ...
                          rec.annotations.text{k}, x(1), rec.annotations.onset(k)));
    end
    gap = [rec.gaps.onset, rec.gaps.onset + rec.gaps.duration];
    eeg = rec.channels.labels(strcmp(rec.channels.kinds, 'EEG'));
    for h = findobj(fig, 'Tag', 'vx_scope_trace')'
      label = get(h, 'UserData');
      x = get(h, 'XData');
      y = get(h, 'YData');
      offset = (numel(eeg) - find(strcmp(eeg, label))) * 100;   % lanes 100 uV apart, the first on top
      broken = isnan(y);
      if gap(1) > window(1)
        expect_true(all(broken(x > gap(1) + 0.02 & x < gap(2) - 0.02)), [name ', ' label ': a break where the link was down']);
        expect_true(~any(broken((x >= 0 & x < gap(1) - 0.05) | x > gap(2) + 0.05)), [name ', ' label ': no break elsewhere']);
      end
      for side = {x < gap(1), x > gap(2)}
        part = y(side{1} & ~broken);
        if numel(part) > 10
          expect_true(abs(median(part) - offset) < 50, sprintf('%s, %s: in its lane on each side of the break (%.0f uV from it)', ...
                                                              name, label, median(part) - offset));
        end
      end
    end
  end
  for fig = figures(:)'
    window = get(findobj(fig, 'Tag', 'vx_scope_traces'), 'XLim');
    print(fig, shot(sprintf('scope-lost-link-%gs', round(window(2) - window(1)))), '-dpng', '-r96');
  end
end

function answer = watch_and_drop(short, long, dropped, block, elapsed)
  % Both views, and at 3.5 s an event and the link lost; the first event
  % made once the link is back is 'restored'.
  answer = [];
  short(block, elapsed);
  long(block, elapsed);
  if elapsed >= 3.5 && ~dropped('done')
    dropped('done') = true;
    vx_annotate('dropping');
    vx_sim('set', 'electrode_contact', []);   % re-seated: good from the next start
    vx_sim('drop');
  elseif dropped('done') && ~isKey(dropped, 'restored') && block.sample(1) > 4.2 * 250
    dropped('restored') = true;
    answer = 'restored';
  end
end

function each_lane_takes_the_row_of_its_label()
  % Two blocks with a gap between, the second with its rows in another
  % order (a stream restored with another map): each channel's own
  % amplitude, 10 uV per place in the first order, shows in its own lane.
  vx_connect('ROOK-08D3');
  view = vx_scope('callback', 'Visible', false);
  fig = findobj(0, 'Tag', 'vx_scope');
  closer = onCleanup(@() close(fig(ishandle(fig))));
  channels = vx_channel_map();
  eeg = find(strcmp(channels.kinds, 'EEG'));
  wave = sin(2 * pi * 5 * (0:499) / 250);
  first = struct('sample', 0:499, 'time', (0:499) / 250, 'channels', channels, ...
                 'data', zeros(numel(channels.labels), 500), 'dropped_chunks', 0, 'dropped_samples', 0);
  first.data(eeg, :) = bsxfun(@times, 10 * (1:numel(eeg))', wave) + 1000;
  order = [fliplr(eeg), setdiff(1:numel(channels.labels), eeg)];
  second = first;
  second.sample = 600:1099;
  second.time = second.sample / 250;
  second.channels = map_rows(channels, order);
  second.data = first.data(order, :) - 3000;   % another offset after the gap
  view(first, 1);
  pause(0.2);
  view(second, 2);
  for h = findobj(fig, 'Tag', 'vx_scope_trace')'
    label = get(h, 'UserData');
    place = find(strcmp(channels.labels(eeg), label));
    x = get(h, 'XData');
    y = get(h, 'YData');
    lane = (numel(eeg) - place) * 100;
    for part = {x < 2, x >= 2.4}
      seen = y(part{1} & ~isnan(y)) - lane;
      expect_true(abs(max(seen) - 10 * place) < 1 && abs(min(seen) + 10 * place) < 1, ...
                  sprintf('%s: its own amplitude in its own lane (%.1f to %.1f uV)', label, min(seen), max(seen)));
    end
  end
end

function map = map_rows(map, order)
  names = fieldnames(map);
  for k = 1:numel(names)
    v = map.(names{k});
    if numel(v) == numel(order)
      map.(names{k}) = v(order);
    end
  end
end

function tests = test_tb_scope()
% TEST_TB_SCOPE  The live view shows the stream as it is: traces, verdicts, annotations, no drops.
%   Run on a virtual display with Octave's own toolkit (tests/toolbox/CMakeLists.txt);
%   the screenshots go to the folder VX_SCREENSHOTS names, for review.
  tests = {@the_view_holds_the_last_seconds_and_colours_labels_by_verdict, ...
           @as_the_recorders_callback_it_shows_annotations_and_spares_the_recording, ...
           @at_16_kHz_on_the_widest_device_no_chunk_is_dropped, ...
           @after_a_lost_link_events_breaks_and_lanes_stay_on_the_recordings_clock, ...
           @each_lane_takes_the_row_of_its_label, ...
           @the_display_filter_changes_the_drawn_traces_only, ...
           @a_filtered_view_leaves_the_recording_as_it_came, ...
           @only_the_channels_asked_for_are_drawn, ...
           @the_motion_panel_draws_the_sensors_in_their_units};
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
  print(s.figure, screenshot_file('scope-rook-rail-electrode'), '-dpng', '-r96');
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
  print(fig, screenshot_file('scope-tern-250hz-recording'), '-dpng', '-r96');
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
  print(s.figure, screenshot_file('scope-lyx-16k'), '-dpng', '-r96');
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
    print(fig, screenshot_file(sprintf('scope-lost-link-%gs', round(window(2) - window(1)))), '-dpng', '-r96');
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

function the_display_filter_changes_the_drawn_traces_only()
  % Each EEG row: an offset, a drift of 200 uV/s, 20 uV at 10 Hz and 50 uV
  % at 50 Hz, 8 s of it in blocks of 37 samples (so a block's end falls
  % anywhere in a period). Fitted to the drawn lines of the last 2 s, a
  % constant, a drift and the two sines: the drift and the sines' sizes,
  % and what the fit leaves, which a seam where the filter started again at
  % a block would raise.
  vx_connect('ROOK-08D3');
  channels = vx_channel_map();
  eeg = find(strcmp(channels.kinds, 'EEG'));
  rate = 250;
  t = (0:8 * rate - 1) / rate;
  wave = 1000 + 200 * t + 20 * sin(2 * pi * 10 * t) + 50 * sin(2 * pi * 50 * t);
  data = zeros(numel(channels.labels), numel(t));
  data(eeg, :) = bsxfun(@plus, repmat(wave, numel(eeg), 1), 100 * (1:numel(eeg))');
  % options, drift (uV/s), 10 Hz and 50 Hz sizes (uV): each at least, at most
  cases = {
    {},                           [199, 201], [19.9, 20.1], [49.9, 50.1]
    {'HighPass', 1},              [0, 2],     [19, 21],     [48, 52]
    {'Notch', 50},                [199, 201], [19, 21],     [0, 2.5]
    {'HighPass', 1, 'Notch', 50}, [0, 2],     [19, 21],     [0, 2.5]
  };
  for k = 1:size(cases, 1)
    [given, drift, slow, line_size] = cases{k, :};
    name = strjoin(cellfun(@num2str, given, 'UniformOutput', false), ' ');
    view = vx_scope('callback', given{:}, 'Seconds', 2, 'FrameRate', 1000, 'Visible', false);
    fig = findobj(0, 'Tag', 'vx_scope');
    for first = 1:37:numel(t)
      index = first:min(first + 36, numel(t));
      block = struct('sample', index - 1, 'time', t(index), 'channels', channels, 'data', data(:, index), ...
                     'dropped_chunks', 0, 'dropped_samples', 0);
      view(block, t(index(end)));
    end
    for h = findobj(fig, 'Tag', 'vx_scope_trace')'
      x = get(h, 'XData');
      y = get(h, 'YData');
      label = sprintf('[%s] %s', name, get(h, 'UserData'));
      expect_true(x(1) > 5.9 && x(end) > 7.9, sprintf('%s: the last 2 s drawn (%.2f to %.2f s)', label, x(1), x(end)));
      basis = [ones(numel(x), 1), x', sin(2 * pi * 10 * x'), cos(2 * pi * 10 * x'), sin(2 * pi * 50 * x'), ...
               cos(2 * pi * 50 * x')];
      fit = basis \ y';
      left = sqrt(mean((y' - basis * fit) .^ 2));
      sizes = [abs(fit(2)), hypot(fit(3), fit(4)), hypot(fit(5), fit(6))];
      expect_true(sizes(1) >= drift(1) && sizes(1) <= drift(2), sprintf('%s: a drift of %.2f uV/s', label, sizes(1)));
      expect_true(sizes(2) >= slow(1) && sizes(2) <= slow(2), sprintf('%s: %.2f uV at 10 Hz', label, sizes(2)));
      expect_true(sizes(3) >= line_size(1) && sizes(3) <= line_size(2), sprintf('%s: %.2f uV at 50 Hz', label, sizes(3)));
      expect_true(left < 0.5, sprintf('%s: %.3f uV RMS besides, no seams', label, left));
    end
    % The check judges the samples as they came: a notch drawn hides no
    % line noise from it (50 uV at the line against 20 uV in the band).
    shown = getappdata(fig, 'vx_scope');
    expect_true(all(shown.quality.line_ratio > 2) && all(strcmp(shown.quality.reasons, 'line noise')), ...
                sprintf('[%s] the check still finds the line noise (ratios %s)', name, mat2str(shown.quality.line_ratio, 2)));
    if k == size(cases, 1)
      expect_true(~isempty(strfind(get(get(findobj(fig, 'Tag', 'vx_scope_traces'), 'Title'), 'String'), ...
                                   'high-pass 1 Hz, notch 50 Hz (display only)')), 'the title names the filter');
      print(fig, screenshot_file('scope-rook-display-filter'), '-dpng', '-r96');
    end
    close(fig);
  end
end

function a_filtered_view_leaves_the_recording_as_it_came()
  % The recorder hands the view each block and keeps its own: the recording
  % holds the samples the view was given, unfiltered, while the view drew
  % them filtered.
  vx_connect('TERN-3F1A');
  view = vx_scope('callback', 'HighPass', 1, 'Notch', 60, 'Seconds', 2, 'Visible', false);
  fig = findobj(0, 'Tag', 'vx_scope');
  closer = onCleanup(@() close(fig(ishandle(fig))));
  given = containers.Map({'data'}, {zeros(0, 0)});
  rec = vx_record(2.5, 'OnBlock', @(b, e) watch_and_keep(view, given, b, e), 'Progress', false);
  expect_equal(rec.callback_errors.count, 0, 'the view raised nothing');
  seen = given('data');
  expect_equal(seen, rec.data, 'the recording holds the blocks the view was given, as they came');
  h = findobj(fig, 'Tag', 'vx_scope_trace');
  row = find(strcmp(rec.channels.labels, get(h(1), 'UserData')));
  y = get(h(1), 'YData');
  raw = rec.data(row, end - numel(y) + 1:end);
  expect_true(max(abs((raw - median(raw)) - (y - median(y)))) > 1, 'the view drew them filtered');
end

function answer = watch_and_keep(view, given, block, elapsed)
  answer = view(block, elapsed);
  given('data') = [given('data'), block.data];
end

function only_the_channels_asked_for_are_drawn()
  % ROOK's 8 EEG rows, each with its own amplitude (10 uV per place in the
  % map): the lanes are the channels asked for, in the order given, each
  % with its own row; labels, traces and the check's verdicts alike.
  vx_connect('ROOK-08D3');
  channels = vx_channel_map();
  eeg = find(strcmp(channels.kinds, 'EEG'));
  wave = sin(2 * pi * 5 * (0:499) / 250);
  block = struct('sample', 0:499, 'time', (0:499) / 250, 'channels', channels, ...
                 'data', zeros(numel(channels.labels), 500), 'dropped_chunks', 0, 'dropped_samples', 0);
  block.data(eeg, :) = bsxfun(@times, 10 * (1:numel(eeg))', repmat(wave, numel(eeg), 1));
  % 'Channels', the lanes from the top
  cases = {
    {'c4', 'Fp1'},   {'C4', 'Fp1'}
    [8, 2, 5],       {'O2', 'Fp2', 'P3'}
    {},              channels.labels(eeg)
  };
  for k = 1:size(cases, 1)
    [wanted, lanes] = cases{k, :};
    view = vx_scope('callback', 'Channels', wanted, 'Visible', false);
    fig = findobj(0, 'Tag', 'vx_scope');
    view(block, 2);
    traces = findobj(fig, 'Tag', 'vx_scope_trace');
    shown = arrayfun(@(h) get(h, 'UserData'), traces, 'UniformOutput', false);
    labels = arrayfun(@(h) get(h, 'UserData'), findobj(fig, 'Tag', 'vx_scope_label'), 'UniformOutput', false);
    expect_equal(sort(shown(:))', sort(lanes(:))', sprintf('case %d: the traces are of the channels asked for', k));
    expect_equal(sort(labels(:))', sort(lanes(:))', sprintf('case %d: and so are the labels', k));
    for h = traces'
      label = get(h, 'UserData');
      place = find(strcmp(channels.labels(eeg), label));
      lane = (numel(lanes) - find(strcmp(lanes, label))) * 100;
      y = get(h, 'YData') - lane;
      expect_true(abs(max(y) - 10 * place) < 1 && abs(min(y) + 10 * place) < 1, ...
                  sprintf('case %d, %s: its own row in its own lane (%.1f to %.1f uV)', k, label, min(y), max(y)));
    end
    view_state = getappdata(fig, 'vx_scope');
    expect_equal(view_state.quality.labels(:)', lanes(:)', sprintf('case %d: the check judges the lanes shown', k));
    close(fig);
  end
end

function the_motion_panel_draws_the_sensors_in_their_units()
  % Per model, the panels 'Motion' adds under the traces: one per sensor
  % the headset has, each row drawn as it came (no filter, no centring),
  % its axis in the sensor's unit. Off, or on a headset without motion
  % sensors, there is none.
  % device, 'Motion', the panels' kinds, their units
  cases = {
    'WREN-C40E', true,  {'accelerometer', 'gyroscope'}, {'g', 'deg/s'}
    'TERN-3F1A', true,  {'accelerometer'},              {'g'}
    'KITE-52C7', true,  cell(1, 0),                     cell(1, 0)
    'WREN-C40E', false, cell(1, 0),                     cell(1, 0)
  };
  for k = 1:size(cases, 1)
    [device, motion, kinds, units] = cases{k, :};
    vx_close();
    vx_sim('reset');
    vx_connect(device);
    channels = vx_channel_map();
    rows = find(ismember(channels.kinds, {'accelerometer', 'gyroscope'}));
    t = (0:749) / 250;
    block = struct('sample', 0:749, 'time', t, 'channels', channels, ...
                   'data', zeros(numel(channels.labels), 750), 'dropped_chunks', 0, 'dropped_samples', 0);
    for r = 1:numel(rows)
      block.data(rows(r), :) = 0.25 * r + 0.1 * sin(2 * pi * r * t);   % each row its own offset and rhythm
    end
    view = vx_scope('callback', 'Motion', motion, 'HighPass', 1, 'Seconds', 4, 'Visible', false);
    fig = findobj(0, 'Tag', 'vx_scope');
    view(block, 3);
    name = sprintf('%s, Motion %d', device, motion);
    panels = findobj(fig, 'Tag', 'vx_scope_motion');
    found = arrayfun(@(h) get(h, 'UserData'), panels, 'UniformOutput', false);
    expect_equal(sort(found(:))', sort(kinds), [name ': the panels of the sensors the headset has']);
    traces_box = pixel_box(findobj(fig, 'Tag', 'vx_scope_traces'));
    for p = panels'
      kind = get(p, 'UserData');
      unit = units{strcmp(kinds, kind)};
      expect_true(~isempty(strfind(get(get(p, 'YLabel'), 'String'), ['(' unit ')'])), [name ', ' kind ': in ' unit]);
      box = pixel_box(p);
      expect_true(box(2) + box(4) < traces_box(2), sprintf('%s, %s: under the traces', name, kind));
      lines_drawn = findobj(p, 'Tag', 'vx_scope_motion_trace');
      expected = channels.labels(rows(strcmp(channels.kinds(rows), kind)));
      drawn = arrayfun(@(h) get(h, 'UserData'), lines_drawn, 'UniformOutput', false);
      expect_equal(sort(drawn(:))', sort(expected), sprintf('%s, %s: a line per row', name, kind));
      for h = lines_drawn'
        row = find(strcmp(channels.labels, get(h, 'UserData')));
        x = get(h, 'XData');
        y = get(h, 'YData');
        written = x >= 0;   % the window's start, before the first sample, is a break
        expect_true(all(isnan(y(~written))) && sum(written) == 750, sprintf('%s, %s: every sample drawn', name, get(h, 'UserData')));
        truth = block.data(row, round(x(written) * 250) + 1);
        expect_true(max(abs(y(written) - truth)) < 1e-9, sprintf('%s, %s: drawn as it came', name, get(h, 'UserData')));
      end
    end
    if k == 1
      print(fig, screenshot_file('scope-wren-motion'), '-dpng', '-r96');
    end
    close(fig);
  end
end

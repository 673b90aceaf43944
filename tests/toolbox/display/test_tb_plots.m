function tests = test_tb_plots()
% TEST_TB_PLOTS  Plots of a recording stay readable: spectra scaled by their typical channels, event texts apart.
%   Run on a virtual display with Octave's own toolkit, as the live view's
%   tests; the screenshots go to the folder VX_SCREENSHOTS names.
  tests = {@a_rail_or_flat_electrode_never_sets_the_spectrums_scale, ...
           @many_events_leave_their_texts_apart};
end

function a_rail_or_flat_electrode_never_sets_the_spectrums_scale()
  % device, contacts, the channels at the rail or held flat, screenshot
  cases = {
    'ROOK-08D3', 'good good off', {'C3'}, 'spectrum-rail-electrode'
    'ROOK-08D3', 'good flat good good good good off off', {'Fp2', 'O1', 'O2'}, ''
    'KITE-52C7', 'off', {'Fp1'}, ''
  };
  for k = 1:size(cases, 1)
    vx_close();
    vx_sim('reset');
    vx_sim('set', 'electrode_contact', cases{k, 2});
    vx_connect(cases{k, 1});
    rec = vx_record(4, 'Progress', false);
    fig = vx_plot_spectrum(rec, 'Visible', false);
    closer = onCleanup(@() close(fig));
    name = sprintf('%s with %s', cases{k, 1}, cases{k, 2});
    axes_handle = get(findobj(fig, 'Tag', 'vx_spectrum_alpha'), 'Parent');
    limits = log10(get(axes_handle, 'YLim'));
    expect_true(limits(2) - limits(1) >= 2 && limits(2) - limits(1) <= 8, ...
                sprintf('%s: 2 to 8 decades shown (1e%g to 1e%g)', name, limits(1), limits(2)));
    expect_true(numel(get(axes_handle, 'YTick')) <= 9, sprintf('%s: %d tick labels', name, numel(get(axes_handle, 'YTick'))));
    traces = findobj(fig, 'Tag', 'vx_spectrum_trace');
    expect_equal(numel(traces), nnz(strcmp(rec.channels.kinds, 'EEG')), [name ': every channel drawn']);
    for h = traces(:)'
      label = get(h, 'UserData');
      y = log10(get(h, 'YData'));
      expect_true(all(y >= limits(1) - 1e-9 & y <= limits(2) + 1e-9), [name ', ' label ': within the range']);
      if ~any(strcmp(label, cases{k, 3}))
        expect_true(median(y) > limits(1) + 0.5 && median(y) < limits(2) - 0.5, ...
                    sprintf('%s, %s: its spectrum inside the range, not pressed to an edge (1e%.1f)', name, label, median(y)));
      end
    end
    entries = get(findobj(fig, 'Tag', 'legend'), 'String');
    expect_equal(numel(entries), numel(traces), [name ': a legend entry per channel']);
    if ~isempty(cases{k, 4})
      print(fig, screenshot_file(cases{k, 4}), '-dpng', '-r100');
    end
  end
end

function many_events_leave_their_texts_apart()
  % 40 events 70 ms apart in 3.2 s, one of them long: no text covers
  % another, each shown text lies above the traces inside the axes, and
  % the title counts those left out.
  vx_connect('ROOK-08D3');
  n = 40;
  events = cell(n, 2);
  for k = 1:n
    events(k, :) = {0.1 + (k - 1) * 0.07, sprintf('stimulus %d', k)};
  end
  events{6, 2} = 'eyes closed, counting backwards';
  rec = vx_record(3.2, 'Progress', false, 'Annotations', events);
  file = screenshot_file('recording-many-events');
  fig = vx_plot_recording(rec, 'File', file);
  closer = onCleanup(@() close(fig));
  texts = findobj(fig, 'Tag', 'vx_plot_event_text');
  if isempty(texts)   % the texts as they are drawn without tags
    texts = findobj(fig, 'Type', 'text', 'Color', [0.8, 0.1, 0.1]);
  end
  expect_true(numel(texts) >= 20, sprintf('most texts are shown (%d of %d)', numel(texts), n));
  boxes = zeros(numel(texts), 4);
  for k = 1:numel(texts)
    set(texts(k), 'Units', 'pixels');
    boxes(k, :) = get(texts(k), 'Extent');
  end
  overlapping = 0;
  for a = 1:numel(texts)
    for b = a + 1:numel(texts)
      apart = boxes(a, 1) + boxes(a, 3) <= boxes(b, 1) || boxes(b, 1) + boxes(b, 3) <= boxes(a, 1) || ...
              boxes(a, 2) + boxes(a, 4) <= boxes(b, 2) || boxes(b, 2) + boxes(b, 4) <= boxes(a, 2);
      overlapping = overlapping + ~apart;
    end
  end
  expect_equal(overlapping, 0, 'pairs of event texts that cover each other');
  axes_handle = get(texts(1), 'Parent');
  set(axes_handle, 'Units', 'pixels');
  place = get(axes_handle, 'Position');
  expect_true(all(boxes(:, 2) + boxes(:, 4) <= place(4) + 1), 'every text inside the axes');
  left_out = n - numel(texts);
  heading = get(get(axes_handle, 'Title'), 'String');
  if left_out > 0
    expect_true(~isempty(strfind(heading, sprintf('%d of %d event texts left out', left_out, n))), ...
                ['the title counts those left out: ' heading]);
  end
  expect_equal(numel(findobj(fig, 'Tag', 'vx_plot_event')), n, 'a line for every event');
  expect_true(exist(file, 'file') == 2, 'the PNG was written');
end

function view = scope_open(state, options)
% SCOPE_OPEN  The live view's figure: one lane per EEG row, labels, spectrum.
%   VIEW = SCOPE_OPEN(STATE, OPTIONS) makes the figure, sized to the number
%   of traces (SCOPE_LAYOUT), and every graphics object a frame updates (so
%   that drawing a frame only sets data), and returns their handles with
%   STATE and OPTIONS. The time axis is the clock of the samples shown (the
%   recording's, in VX_RECORD's callback). Objects carry tags a test or a
%   user can find: 'vx_scope_trace' (UserData: the channel's label),
%   'vx_scope_label', 'vx_scope_annotation' (UserData: the text),
%   'vx_scope_annotation_text', 'vx_scope_spectrum', 'vx_scope_line' (the
%   line frequency in the spectrum), and with the motion panel
%   'vx_scope_motion' (one axes per sensor, UserData: its kind, the
%   y-axis labelled with its unit) and 'vx_scope_motion_trace' (UserData:
%   the row's label). The title names the display filter that is on.
  count = numel(state.rows);
  kinds = unique(state.motion_kinds);
  kinds = [kinds(strcmp(kinds, 'accelerometer')), kinds(strcmp(kinds, 'gyroscope'))];
  layout = scope_layout(count, options.Spectrum, options.Visible, numel(kinds));
  if options.Visible
    fig = figure('Name', 'vx_scope', 'NumberTitle', 'off');
  else
    fig = figure('Name', 'vx_scope', 'NumberTitle', 'off', 'visible', 'off');
  end
  place = get(fig, 'Position');
  set(fig, 'Tag', 'vx_scope', 'Units', 'pixels', 'Position', [place(1), place(2) + place(4) - layout.size(2), layout.size], ...
      'PaperUnits', 'inches', 'PaperPosition', [0, 0, layout.size / 96]);
  traces_axes = axes('Parent', fig, 'Position', layout.traces, 'Tag', 'vx_scope_traces');
  spacing = options.Scale;
  offsets = (count - 1:-1:0) * spacing;
  hold(traces_axes, 'on');
  traces = zeros(1, count);
  labels = zeros(1, count);
  for c = 1:count
    traces(c) = plot(traces_axes, NaN, NaN, 'Color', [0.1, 0.2, 0.5], 'LineWidth', 0.5, 'Marker', 'none', ...
                     'Tag', 'vx_scope_trace', 'UserData', state.labels{c});
  end
  hold(traces_axes, 'off');
  set(traces_axes, 'YLim', [-spacing, count * spacing], 'YTick', [], 'FontSize', 8, 'XLim', [-options.Seconds, 0]);
  if isempty(kinds)
    xlabel(traces_axes, 'time (s)');
  end
  % The labels stay at the left edge however the time axis moves.
  for c = 1:count
    labels(c) = text(0, (offsets(c) + spacing) / ((count + 1) * spacing), [state.labels{c} ' '], ...
                     'Parent', traces_axes, 'Units', 'normalized', 'HorizontalAlignment', 'right', ...
                     'FontSize', 8, 'FontWeight', 'bold', 'Color', [0.4, 0.4, 0.4], 'Tag', 'vx_scope_label', ...
                     'UserData', state.labels{c});
  end
  title_handle = title(traces_axes, sprintf('%g Hz, %g uV between traces%s', state.rate, spacing, ...
                                            filter_note(options)));

  view = struct('figure', fig, 'axes', traces_axes, 'traces', traces, 'labels', labels, ...
                'offsets', offsets, 'title', title_handle, 'notes', zeros(1, 0), 'notes_shown', zeros(0, 2), ...
                'spectrum_axes', [], 'spectra', [], 'line_mark', [], 'spectrum_limits', [NaN, NaN], ...
                'motion_axes', zeros(1, 0), 'motion_lines', zeros(1, 0), ...
                'state', state, 'options', options, 'events', scope_events(state), ...
                'quality', [], 'verdicts', {repmat({'unknown'}, 1, count)}, 'decimation', [], ...
                'checked_at', -Inf, 'spectrum_at', -Inf, 'drawn_at', -Inf, 'frames', 0);
  if options.Spectrum
    view.spectrum_axes = axes('Parent', fig, 'Position', layout.spectrum, 'Tag', 'vx_scope_spectrum');
    hold(view.spectrum_axes, 'on');
    view.spectra = zeros(1, count);
    colours = lines(max(count, 1));
    for c = 1:count
      view.spectra(c) = plot(view.spectrum_axes, NaN, NaN, 'Color', colours(c, :), 'Marker', 'none', ...
                             'Tag', 'vx_scope_spectrum_trace', 'UserData', state.labels{c});
    end
    view.line_mark = plot(view.spectrum_axes, [NaN, NaN], [-12, 12], '--', 'Color', [0.8, 0.1, 0.1], ...
                          'Tag', 'vx_scope_line');
    hold(view.spectrum_axes, 'off');
    set(view.spectrum_axes, 'XLim', [0, min(100, state.rate / 2)], 'YLim', [-1, 3], 'FontSize', 8);
    xlabel(view.spectrum_axes, 'Hz');
    ylabel(view.spectrum_axes, 'log_{10} power (uV^2/Hz)');
    key = legend(view.spectrum_axes, view.spectra, state.labels, 'Location', 'northeastoutside');
    set(key, 'FontSize', 7, 'Tag', 'vx_scope_legend');
    set(view.spectrum_axes, 'Position', layout.spectrum);   % the legend takes the room left for it
  end
  view = motion_panels(view, state, kinds, layout.motion);
end

% One axes per motion sensor under the traces, its rows in its unit; the
% lines in the order of the buffer's motion rows, which SCOPE_DRAW sets.
function view = motion_panels(view, state, kinds, places)
  view.motion_lines = zeros(1, numel(state.motion_labels));
  colours = [0.8, 0.2, 0.1; 0.1, 0.6, 0.2; 0.1, 0.3, 0.8];
  for k = 1:numel(kinds)
    panel = axes('Parent', view.figure, 'Position', places(k, :), 'Tag', 'vx_scope_motion', 'UserData', kinds{k});
    rows = find(strcmp(state.motion_kinds, kinds{k}));
    hold(panel, 'on');
    for r = 1:numel(rows)
      view.motion_lines(rows(r)) = plot(panel, NaN, NaN, 'Color', colours(mod(r - 1, 3) + 1, :), 'Marker', 'none', ...
                                        'Tag', 'vx_scope_motion_trace', 'UserData', state.motion_labels{rows(r)});
    end
    hold(panel, 'off');
    set(panel, 'FontSize', 8, 'XLim', get(view.axes, 'XLim'));
    ylabel(panel, sprintf('%s (%s)', kinds{k}, state.motion_units{rows(1)}));
    key = legend(panel, view.motion_lines(rows), state.motion_labels(rows), 'Location', 'northwest');
    set(key, 'FontSize', 7, 'Tag', 'vx_scope_motion_legend');
    view.motion_axes(end + 1) = panel;
  end
  if ~isempty(kinds)
    xlabel(view.motion_axes(end), 'time (s)');
  end
end

function note = filter_note(options)
  note = '';
  if ~isempty(options.HighPass)
    note = sprintf('%s, high-pass %g Hz', note, options.HighPass);
  end
  if ~isempty(options.Notch)
    note = sprintf('%s, notch %g Hz', note, options.Notch);
  end
  if ~isempty(note)
    note = [note ' (display only)'];
  end
end

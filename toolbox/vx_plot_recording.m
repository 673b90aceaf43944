function fig = vx_plot_recording(recording, varargin)
%VX_PLOT_RECORDING  Stacked EEG traces of a recording's last seconds.
%   FIG = VX_PLOT_RECORDING(RECORDING) draws the last 10 seconds of the EEG
%   channels of RECORDING (as VX_RECORD or VX_LOAD return it) one above the
%   other, labelled with the channels' labels, over a time axis in seconds
%   on the recording's clock, with a scale bar in microvolts and every
%   annotation in view as a vertical line with its text. The texts stand
%   above the traces in up to 4 rows, each where it covers no other; those
%   no row has room for are left out (their lines stay) and the title says
%   how many. Returns the figure.
%
%   FIG = VX_PLOT_RECORDING(RECORDING, NAME, VALUE) with options:
%     'Seconds'  how many seconds, counted back from the end (default 10)
%     'Spacing'  microvolts between neighbouring traces (default: from the
%                signals, so that traces rarely overlap)
%     'File'     a .png file to save the figure to (default: none)
%     'Visible'  true to show the figure on screen (default: true unless
%                a 'File' is given)
%
%   Samples lost to drops show as breaks in the traces, never as joins.
%   Headless, it needs no display: in octave-cli it draws with gnuplot.
%
%   Errors: "vexora:mex:invalidArgument" for a recording without EEG
%   channels, a struct that is not a recording (the message names the
%   first field that is wrong) or a bad option.
%
%   Example:
%     vx_connect();
%     rec = vx_record(10);
%     vx_plot_recording(rec, 'Seconds', 5, 'File', 'last5s.png');
%
%   See also VX_RECORD, VX_LOAD.

  % name, default, check
  options = check_options('vx_plot_recording', {
    'Seconds', 10, {'positive'}
    'Spacing', [], {'positive'}
    'File',    '', {'path'}
    'Visible', [], {'flag'}
  }, varargin);
  if isempty(options.Visible)
    options.Visible = isempty(options.File);
  end
  recording = format_samples(recording);   % one kept in its file only is read from it
  recording_check(recording);   % a struct of another shape is refused, not met by an indexing error
  if ~isfield(recording, 'time')
    check_misuse('vx_plot_recording', 'the recording has no field "time".');
  end
  eeg = find(strcmp(recording.channels.kinds, 'EEG'));
  if isempty(eeg)
    check_misuse('vx_plot_recording', 'the recording has no EEG channels to plot.');
  end
  % The notes plot_headless silences, as they were however this
  % ends (the states of these two: a restore of warning() as a whole would
  % leave an identifier it did not list switched off).
  warnings = [warning('query', 'Octave:gnuplot-graphics'), warning('query', 'print:nogs')];
  restore = onCleanup(@() warning(warnings));
  plot_headless(options.Visible);

  [time, traces, notes] = last_seconds(recording, eeg, options.Seconds);
  spacing = options.Spacing;
  if isempty(spacing)
    spacing = trace_spacing(traces);
  end
  count = numel(eeg);
  offsets = (count - 1:-1:0) * spacing;

  if options.Visible
    fig = figure();
  else
    fig = figure('visible', 'off');
  end
  paper = [11, max(4.5, 1.2 + 0.35 * count)];
  set(fig, 'PaperUnits', 'inches', 'PaperPosition', [0, 0, paper]);
  if ~options.Visible && exist('OCTAVE_VERSION', 'builtin')
    % Octave measures texts at 72 pixels per inch: a figure of the paper's
    % size at that density is laid out as it prints, at any resolution.
    set(fig, 'Units', 'pixels', 'Position', [0, 0, 72 * paper]);
  end
  axes_handle = axes('Parent', fig);
  hold(axes_handle, 'on');
  title(axes_handle, plot_title(recording));
  plot(axes_handle, time, bsxfun(@plus, traces, offsets(:)), 'LineWidth', 0.5);
  top = (count - 0.3) * spacing;
  bottom = -0.7 * spacing;
  draw_scale_bar(axes_handle, time, bottom, spacing);
  set(axes_handle, 'YTick', fliplr(offsets), 'YTickLabel', fliplr(recording.channels.labels(eeg)), ...
      'YLim', [bottom - 0.3 * spacing, top + 0.3 * spacing], 'FontSize', 8);
  if numel(time) > 1
    set(axes_handle, 'XLim', [time(1), time(end)]);
  end
  draw_notes(axes_handle, notes, bottom, top);
  hold(axes_handle, 'off');
  xlabel(axes_handle, 'time (s)');

  if ~isempty(options.File)
    print(fig, options.File, plot_png_device(), '-r100');
  end
end

% The samples of the last SECONDS, with NaN wherever samples were lost, so
% that a gap shows as a break; and the annotations in that span.
function [time, traces, notes] = last_seconds(recording, eeg, seconds)
  if isempty(recording.time)
    time = zeros(1, 0);
    traces = zeros(numel(eeg), 0);
  else
    keep = recording.time >= recording.time(end) - seconds;
    sample = recording.sample(keep);
    first = sample(1);
    positions = sample - first + 1;
    time = (first + (0:positions(end) - 1)) / recording.rate;
    % The recording's own times where samples exist; the grid's in the gaps.
    time(positions) = recording.time(keep);
    traces = nan(numel(eeg), positions(end));
    traces(:, positions) = recording.data(eeg, keep);
    traces = bsxfun(@minus, traces, mean(recording.data(eeg, keep), 2));  % each trace about its own mean
  end
  notes = recording.annotations;
  if ~isempty(time) && ~isempty(notes.onset)
    inside = notes.onset >= time(1) & notes.onset <= time(end);
    notes = struct('onset', notes.onset(inside), 'text', {notes.text(inside)});
  else
    notes = struct('onset', zeros(1, 0), 'text', {cell(1, 0)});
  end
end

% Each event as a dashed line with its text above the traces; the texts in
% up to 4 rows by the room each needs, so none covers another: those no row
% has room for are left out, and the title says how many.
function draw_notes(axes_handle, notes, bottom, top)
  count = numel(notes.onset);
  if count == 0
    return;
  end
  colour = [0.8, 0.1, 0.1];
  labels = zeros(1, count);
  for k = 1:count
    labels(k) = text(notes.onset(k), top, [' ' notes.text{k}], 'Parent', axes_handle, 'Color', colour, ...
                     'VerticalAlignment', 'bottom', 'FontSize', 8, 'Tag', 'vx_plot_event_text', ...
                     'UserData', notes.text{k});
  end
  extents = get(labels, 'Extent');
  if iscell(extents)
    extents = cat(1, extents{:});
  end
  extents(:, 3:4) = extents(:, 3:4) * text_scale(get(get(axes_handle, 'Parent'), 'Visible'));
  limits = get(axes_handle, 'XLim');
  gap = 0.008 * (limits(2) - limits(1));
  rows = plot_text_rows(notes.onset(:)', notes.onset(:)' + extents(:, 3)' + gap, 4);
  delete(labels(rows == 0));
  height = max(extents(:, 4));
  span = get(axes_handle, 'YLim');
  % Rows above the traces: the axis grows by their height, which grows
  % with it (data units per pixel), hence the division.
  used = max(rows);
  stretch = (span(2) - span(1)) / max(span(2) - span(1) - used * height, 0.5 * (span(2) - span(1)));
  height = 1.05 * height * stretch;
  for k = find(rows > 0)
    set(labels(k), 'Position', [notes.onset(k), top + (rows(k) - 1) * height, 0]);
  end
  for k = 1:count
    reach = top + max(rows(k) - 1, 0) * height;
    plot(axes_handle, [notes.onset(k), notes.onset(k)], [bottom, reach], '--', 'Color', colour, ...
         'Tag', 'vx_plot_event');
  end
  set(axes_handle, 'YLim', [span(1), max(span(2), top + used * height)]);
  hidden = nnz(rows == 0);
  if hidden > 0
    title_handle = get(axes_handle, 'Title');
    set(title_handle, 'String', sprintf('%s (%d of %d event texts left out: no room)', ...
                                       get(title_handle, 'String'), hidden, count));
  end
end

% How much larger a text is drawn than its Extent says. MATLAB measures it
% as drawn; Octave at 72 pixels per inch, a screen draws it at its own
% density, and gnuplot's cairo terminal larger still.
function scale = text_scale(visible)
  scale = 1;
  if ~exist('OCTAVE_VERSION', 'builtin')
    return;
  end
  if strcmp(visible, 'on')
    scale = max(1, get(0, 'ScreenPixelsPerInch') / 72);
  end
  if strcmp(graphics_toolkit(), 'gnuplot')
    scale = 1.3 * scale;
  end
end

function spacing = trace_spacing(traces)
  spread = traces(~isnan(traces));
  if isempty(spread)
    spacing = 100;
    return;
  end
  % A robust spread: blinks must not push every trace apart.
  sorted = sort(abs(spread(:)));
  typical = sorted(max(1, round(0.98 * numel(sorted))));
  spacing = nice_step(max(2 * typical, 1));
end

function draw_scale_bar(axes_handle, time, bottom, spacing)
  if numel(time) < 2
    return;
  end
  height = nice_step(spacing / 2);
  x = time(end) - 0.02 * (time(end) - time(1));
  plot(axes_handle, [x, x], [bottom, bottom + height], 'k-', 'LineWidth', 2);
  text(x, bottom + height / 2, sprintf('%g uV ', height), 'Parent', axes_handle, ...
       'HorizontalAlignment', 'right', 'FontSize', 8);
end

% 1, 2 or 5 times a power of ten, at least VALUE.
function step = nice_step(value)
  magnitude = 10 ^ floor(log10(value));
  for factor = [1, 2, 5, 10]
    step = factor * magnitude;
    if step >= value
      return;
    end
  end
end

function text = plot_title(recording)
  text = sprintf('%g Hz', recording.rate);
  if isfield(recording, 'device') && isfield(recording.device, 'name') && ~isempty(recording.device.name)
    text = sprintf('%s, %s', recording.device.name, text);
  end
end

function fig = vx_plot_spectrum(recording, varargin)
%VX_PLOT_SPECTRUM  Each EEG channel's power spectrum, alpha band and line marked.
%   FIG = VX_PLOT_SPECTRUM(RECORDING) draws the power spectral density of
%   every EEG channel of RECORDING (as VX_RECORD or VX_LOAD return it; a
%   block of VX_READ too), in uV^2/Hz on a log scale from 0 to 'MaxHz', one
%   line per channel with its label in the legend. The alpha band (8 to
%   12 Hz) is shaded and the line frequency (50 or 60 Hz, as
%   VX_SIGNAL_QUALITY finds it) marked with a dashed line. Averaged
%   periodograms of 2 s segments with a Hann window (plain fft: no toolbox
%   needed). The power axis is set by the typical channels (their levels
%   within 2 decades of the channels' median): from their floor (1st
%   percentile) to their highest peak, 2 to 8 decades, labelled at whole
%   decades. A channel at the rail, held flat or far off the others is
%   drawn dashed (at the axis' edge when outside it) and never widens it;
%   its legend entry says "(below scale)", "(above scale)" or "(no power)".
%   Returns the figure.
%
%   FIG = VX_PLOT_SPECTRUM(RECORDING, NAME, VALUE) with options:
%     'MaxHz'    highest frequency shown (default 100, at most rate / 2)
%     'File'     a .png file to save the figure to (default: none)
%     'Visible'  true to show the figure on screen (default: true unless
%                a 'File' is given)
%
%   Objects carry tags: 'vx_spectrum_trace' (UserData: the label),
%   'vx_spectrum_alpha', 'vx_spectrum_line' (UserData: the line frequency).
%   Headless, it needs no display: in octave-cli it draws with gnuplot.
%
%   Errors: "vexora:mex:invalidArgument" for data without EEG channels or
%   a bad option.
%
%   Example:
%     % needs: a file session.bdf
%     back = vx_load('session.bdf');
%     vx_plot_spectrum(back, 'File', 'session-spectrum.png');
%
%   See also VX_PLOT_RECORDING, VX_SIGNAL_QUALITY, VX_LOAD.

  % name, default, check
  options = check_options('vx_plot_spectrum', {
    'MaxHz',   100, {'positive'}
    'File',    '',  {'path'}
    'Visible', [],  {'flag'}
  }, varargin);
  if isempty(options.Visible)
    options.Visible = isempty(options.File);
  end
  if ~(isstruct(recording) && isscalar(recording) && all(isfield(recording, {'data', 'channels', 'rate'})))
    check_misuse('vx_plot_spectrum', 'RECORDING must be a recording or a block (data, channels, rate).');
  end
  recording = format_samples(recording);   % one kept in its file only is read from it
  quality = vx_signal_quality(recording);   % refuses data without EEG; finds the line frequency
  eeg = find(strcmp(recording.channels.kinds, 'EEG'));
  gains = ones(numel(eeg), 1);
  if isfield(recording.channels, 'gains')
    gains = double(recording.channels.gains(eeg));
    gains = gains(:);
  end
  [density, frequencies] = quality_spectrum(bsxfun(@rdivide, double(recording.data(eeg, :)), gains), ...
                                       recording.rate, 2);
  shown = frequencies > 0 & frequencies <= min(options.MaxHz, recording.rate / 2);

  warnings = [warning('query', 'Octave:gnuplot-graphics'), warning('query', 'print:nogs')];
  restore = onCleanup(@() warning(warnings));
  plot_headless(options.Visible);
  if options.Visible
    fig = figure();
  else
    fig = figure('visible', 'off');
  end
  set(fig, 'PaperUnits', 'inches', 'PaperPosition', [0, 0, 11, 6]);
  axes_handle = axes('Parent', fig);
  % The typical channels set the range; a channel at the rail, held flat or
  % far off them is drawn at its edge, and its legend entry says so.
  [limits, ticks, typical, levels] = plot_spectrum_scale(density(:, shown));
  low = 10 ^ limits(1);
  high = 10 ^ limits(2);
  values = min(max(density(:, shown), low), high);
  values(isnan(values)) = low;
  patch([8, 12, 12, 8], [low, low, high, high], [0.85, 0.92, 1], 'Parent', axes_handle, ...
        'EdgeColor', 'none', 'Tag', 'vx_spectrum_alpha');
  hold(axes_handle, 'on');
  colours = lines(numel(eeg));
  traces = zeros(1, numel(eeg));
  names = recording.channels.labels(eeg);
  for c = 1:numel(eeg)
    traces(c) = semilogy(axes_handle, frequencies(shown), values(c, :), 'Color', colours(c, :), ...
                         'Marker', 'none', 'Tag', 'vx_spectrum_trace', 'UserData', names{c});
    if ~typical(c)
      set(traces(c), 'LineStyle', '--');
      names{c} = [names{c} off_scale(levels(c), limits)];
    end
  end
  line_hz = quality.line_frequency;
  plot(axes_handle, [line_hz, line_hz], [low, high], '--', 'Color', [0.8, 0.1, 0.1], 'Tag', 'vx_spectrum_line', ...
       'UserData', line_hz);
  text(8, high, ' alpha', 'Parent', axes_handle, 'VerticalAlignment', 'top', 'FontSize', 8);
  text(line_hz, high, sprintf(' %g Hz line', line_hz), 'Parent', axes_handle, 'VerticalAlignment', 'top', ...
       'Color', [0.8, 0.1, 0.1], 'FontSize', 8);
  hold(axes_handle, 'off');
  set(axes_handle, 'YScale', 'log', 'XLim', [0, min(options.MaxHz, recording.rate / 2)], 'YLim', [low, high], ...
      'YTick', 10 .^ ticks, 'FontSize', 8);
  legend(traces, names, 'Location', 'eastoutside');
  xlabel(axes_handle, 'frequency (Hz)');
  ylabel(axes_handle, 'power (uV^2/Hz)');
  title(axes_handle, sprintf('power spectrum, %g Hz', recording.rate));
  if ~isempty(options.File)
    print(fig, options.File, plot_png_device(), '-r100');
  end
end

% What the legend adds to a channel drawn at the range's edge.
function note = off_scale(level, limits)
  if isnan(level)
    note = ' (no power)';
  elseif level < limits(1)
    note = ' (below scale)';
  elseif level > limits(2)
    note = ' (above scale)';
  else
    note = ' (atypical)';
  end
end

function result = vx_scope(varargin)
%VX_SCOPE  Watch the live stream: stacked traces, signal check, spectrum.
%   VX_SCOPE() opens a figure that shows the stream as it runs: the EEG
%   channels' last seconds as stacked traces, one lane of about 20 pixels
%   each (the figure grows with the channels), over the time of the
%   samples (newest at the right edge), each channel's label coloured by
%   its verdict (green good, orange poor, red bad, grey unknown:
%   VX_SIGNAL_QUALITY over the last 2 s, once a second), the annotations
%   as they are placed, and drops and gaps as breaks in the traces (each
%   stretch between breaks drawn about its own median). It starts a stream
%   when none runs (and stops it at the end), or
%   reads the one that runs (taking its samples: a later VX_READ gets only
%   what came after). It returns when the window is closed, the 'Duration'
%   ends or the stream stops. Without a display (Octave without DISPLAY,
%   MATLAB with -nodisplay) nothing could close the window, so it needs a
%   finite 'Duration' and draws into an invisible figure for that long;
%   without one it is refused at once. Octave has no timer, so it runs as
%   a loop of reads and frames; in MATLAB too (the call returns when it
%   ends; to keep the command line free, run the callback form below from a
%   timer of your own that calls VX_READ(0)).
%
%   F = VX_SCOPE('callback', ...) opens the figure and returns a function
%   F(BLOCK, ELAPSED_S) that shows each block given to it, for VX_RECORD's
%   'OnBlock' option, so a recording can be watched as it happens:
%     rec = vx_record(600, 'File', 's.bdf', 'OnBlock', vx_scope('callback'));
%   Its time axis, events and breaks are the recording's, across a lost
%   link and its reconnect; each lane shows the channel of its label.
%   Closing its window ends the view, never the recording. F returns [].
%
%   SUMMARY = VX_SCOPE(...) (the loop form) returns a struct: figure (its
%   handle, or [] once closed), ended ('closed', 'duration' or 'stream
%   stopped'), frames, seconds (wall time), frame_rate (frames/s), samples,
%   dropped_chunks, dropped_samples (what the stream lost meanwhile) and
%   quality (the last check, as VX_SIGNAL_QUALITY returns it).
%
%   Options (name-value pairs, names in any letter case):
%     'Seconds'    span shown, seconds (default 5); its buffer (8 bytes per
%                  row shown and sample) may take at most 1 GB, about
%                  4 minutes of 32 channels at 16 kHz
%     'Scale'      microvolts between neighbouring traces (default 100)
%     'Spectrum'   true adds a panel of each channel's log power spectrum
%                  (last second, up to 100 Hz, drawn every 2 s) with the line frequency
%                  marked and a legend; its range is set by the typical
%                  channels, one at the rail or flat drawn at its floor
%                  (default false)
%     'Duration'   seconds to run before returning (default Inf: until the
%                  window closes or the stream stops)
%     'FrameRate'  frames per second to draw (default 12; fewer when a frame
%                  takes longer, as at the widest device at 16 kHz)
%     'Points'     points per trace of a frame (default 1000): the data are
%                  decimated to this, so drawing costs the same at any rate
%     'Visible'    false draws into an invisible figure, for tests and
%                  screenshots (default true)
%     'Quality'    cell array of VX_SIGNAL_QUALITY options for the check
%                  (default {}), checked as that function checks them;
%                  its 'Gains' one per EEG channel of the headset
%     'HighPass'   Hz: a second-order Butterworth high-pass on the EEG
%                  traces drawn, so slow drifts and offsets leave them
%                  (default []: off)
%     'Notch'      50 or 60: a second-order notch (about 2 Hz wide) at the
%                  line frequency on the EEG traces drawn (default []: off)
%                  Both filters run on from block to block, each channel
%                  with its own state (started afresh after a break), and
%                  act on the view alone: the blocks, the recording, the
%                  signal check and the spectrum have the samples as they
%                  came. The title names the filter that is on.
%     'Channels'   the EEG channels to show, as labels (any letter case) or
%                  indices among the EEG channels, top to bottom in the
%                  order given (default {}: all); the check judges those
%     'Motion'     true adds a panel under the traces for each motion
%                  sensor the headset has (accelerometer in g, gyroscope in
%                  deg/s), their rows drawn as they came (default false)
%
%   Every read takes all that is waiting, so the gateway's buffer never
%   fills while the view runs, whatever the rate.
%
%   Every option is checked when VX_SCOPE is called, before a stream starts
%   or a figure opens, also in the callback form (never at its first block),
%   against the headset's channels and rate where they matter.
%
%   Errors: "vexora:mex:invalidArgument" for a bad option (among them a
%   'Seconds' whose buffer would exceed 1 GB: the message gives the longest
%   span that fits; a label in 'Channels' that is no EEG channel, named;
%   a 'HighPass' not under half the rate), and from F for anything but a
%   block; "vexora:scope:noDisplay" for the loop form without a display and
%   without a finite 'Duration'; "vexora:state:notConnected" without a
%   headset.
%
%   Example:
%     vx_connect();
%     vx_scope('Duration', 30, 'Spectrum', true);
%     vx_scope('Duration', 5, 'HighPass', 1, 'Notch', 50, 'Channels', [1, 2], 'Motion', true);
%     rec = vx_record(60, 'OnBlock', vx_scope('callback', 'Seconds', 10));
%
%   See also VX_SIGNAL_QUALITY, VX_RECORD, VX_READ, VX_PLOT_SPECTRUM.

  args = varargin;
  as_callback = ~isempty(args) && ischar(args{1}) && strcmpi(args{1}, 'callback');
  if as_callback
    args = args(2:end);
  end
  % name, default, check
  options = check_options('vx_scope', {
    'Seconds',   5,    {'positive'}
    'Scale',     100,  {'positive'}
    'Spectrum',  false, {'flag'}
    'Duration',  Inf,  @(v) duration_of(v)
    'FrameRate', 12,   {'positive'}
    'Points',    1000, {'count', 10, 100000}
    'Visible',   true, {'flag'}
    'Quality',   {},   @(v) quality_of(v)
    'HighPass',  [],   {'positive'}
    'Notch',     [],   {'member', [50, 60]}
    'Channels',  {},   @(v) channels_of(v)
    'Motion',    false, {'flag'}
  }, args);
  shown = plot_display();
  if ~as_callback && ~shown && ~isfinite(options.Duration)
    % An invisible figure cannot be closed: the loop would never return.
    error('vexora:scope:noDisplay', ['vx_scope: there is no display to show the view on, so its window could ' ...
          'never be closed; give ''Duration'' (seconds; the view is then drawn invisibly for that long) or ' ...
          'run it where there is a display.']);
  end
  if exist('OCTAVE_VERSION', 'builtin') && ~shown
    options.Visible = false;   % nothing to show it on: drawn all the same, for print and tests
  end
  warnings = [warning('query', 'Octave:gnuplot-graphics'), warning('query', 'print:nogs')];
  restore = onCleanup(@() warning(warnings));
  plot_headless(options.Visible);
  if as_callback
    [state, options] = fitting_state(vx_channel_map(), current_rate(), options);
    view = scope_open(state, options);
    view.clock = tic;
    setappdata(view.figure, 'vx_scope', view);
    figure_handle = view.figure;
    result = @(block, elapsed) scope_feed(figure_handle, block);
    return;
  end
  result = run_loop(options);
end

function summary = run_loop(options)
  session_require();
  [state, options] = fitting_state(vx_channel_map(), current_rate(), options);   % before any stream starts
  running = gateway_call('is_streaming');
  started_here = ~running.streaming;
  if started_here
    vx_start();
    stopper = onCleanup(@() stop_quietly());
  end
  view = scope_open(state, options);
  began = tic;
  ended = '';
  checked = 0;
  period = 1 / options.FrameRate;
  next_frame = 0;
  % One read per frame takes everything waiting: the gateway's buffer
  % (seconds deep) never fills, and the buffer is written once per frame.
  while isempty(ended)
    block = vx_read(0);
    view.state = scope_push(view.state, block);
    if ~ishandle(view.figure)
      ended = 'closed';
      break;
    end
    view = scope_events(view, block);
    view = scope_draw(view);
    elapsed = toc(began);
    if elapsed >= options.Duration
      ended = 'duration';
    elseif elapsed - checked >= 0.5
      checked = elapsed;
      state = gateway_call('is_streaming');
      if ~state.streaming
        ended = 'stream stopped';
      end
    end
    next_frame = max(next_frame + period, elapsed);
    if isempty(ended)
      pause(max(0.001, next_frame - toc(began)));
    end
  end
  figure_handle = [];
  if ishandle(view.figure)
    figure_handle = view.figure;
  end
  seconds = toc(began);
  summary = struct('figure', figure_handle, 'ended', ended, 'frames', view.frames, 'seconds', seconds, ...
                   'frame_rate', view.frames / seconds, 'samples', view.state.received, ...
                   'dropped_chunks', view.state.dropped_chunks, ...
                   'dropped_samples', view.state.dropped_samples, 'quality', view.quality);
end

% The view's empty buffer, once the options are known to fit the headset:
% the channels shown among its EEG channels, the display filter within
% the rate, the span within the memory bound, the check's gains one per
% EEG channel (the check judges the lanes shown: theirs are passed on).
function [state, options] = fitting_state(channels, rate, options)
  eeg = find(strcmp(channels.kinds, 'EEG'));
  count = numel(eeg);
  lanes = lanes_of(options.Channels, channels.labels(eeg));
  motion = [];
  if options.Motion
    motion = find(ismember(channels.kinds, {'accelerometer', 'gyroscope'}));
  end
  if ~isempty(options.HighPass) && options.HighPass >= rate / 2
    check_misuse('vx_scope', 'HighPass must be under half the sample rate (%g Hz), in Hz.', rate / 2);
  end
  limit = 2 ^ 30;   % 1 GB of doubles: each frame also copies the span it draws
  rows = numel(lanes) + numel(motion);
  bytes = 8 * rows * max(2, round(options.Seconds * rate));
  if bytes > limit
    check_misuse('vx_scope', ['a span of %g s of %d rows at %g Hz needs %.3g GB, more than the 1 GB ' ...
               'the view may take; give ''Seconds'' of at most %d.'], options.Seconds, rows, rate, ...
              bytes / 2 ^ 30, floor(limit / (8 * rows * rate)));
  end
  checked = quality_options('vx_scope: Quality', options.Quality);
  options.QualityOptions = options.Quality;
  if ~isempty(checked.Gains)
    if numel(checked.Gains) ~= count
      check_misuse('vx_scope', 'Quality''s Gains must hold one gain per EEG channel (%d).', count);
    end
    options.QualityOptions = [reshape(options.Quality, 1, []), {'Gains', checked.Gains(lanes)}];   % the last pair wins
  end
  shown = struct('rows', eeg(lanes), 'motion', motion, 'high_pass', options.HighPass, 'notch', options.Notch);
  state = scope_state(channels, rate, options.Seconds, shown);
end

% The places among the EEG channels of the lanes 'Channels' names: labels
% in any letter case or indices, in the order given; all when none given.
function lanes = lanes_of(wanted, labels)
  if isempty(wanted)
    lanes = 1:numel(labels);
  elseif isnumeric(wanted)
    outside = wanted(wanted > numel(labels));
    if ~isempty(outside)
      check_misuse('vx_scope', 'Channels %s: the headset has %d EEG channels; give indices 1 to %d or labels.', ...
                   mat2str(outside), numel(labels), numel(labels));
    end
    lanes = wanted;
  else
    [known, lanes] = ismember(lower(wanted), lower(labels));
    if ~all(known)
      check_misuse('vx_scope', 'Channels names no EEG channel %s; the EEG channels: %s.', ...
                   strjoin(strcat('"', wanted(~known), '"'), ', '), strjoin(labels, ', '));
    end
  end
  if numel(unique(lanes)) < numel(lanes)
    check_misuse('vx_scope', 'Channels names a channel twice; give each once.');
  end
  lanes = reshape(lanes, 1, []);
end

function rate = current_rate()
  status = vx_status();
  rate = status.rate;
end

function stop_quietly()
  try
    [~, rest] = vx_stop();   % what came after the view ended is not needed
  catch
  end
end

function value = duration_of(value)
  if ~(isnumeric(value) && isscalar(value) && isreal(value) && value > 0 && ~isnan(value))
    check_misuse('vx_scope', 'Duration must be a positive number of seconds (Inf: until closed).');
  end
  value = double(value);
end

function value = channels_of(value)
  if isa(value, 'string')
    value = cellstr(value);
  elseif ischar(value) && isrow(value)
    value = {value};
  end
  labels = iscell(value) && all(cellfun(@(t) ischar(t) && isrow(t), value(:)'));
  indices = isnumeric(value) && isreal(value) && all(value(:) >= 1 & value(:) == round(value(:)));
  if ~(labels || indices)
    check_misuse('vx_scope', 'Channels must be labels (a cell array of texts) or indices of the EEG channels.');
  end
  value = reshape(value, 1, []);
  if indices
    value = double(value);
  end
end

function value = quality_of(value)
  if ~iscell(value) || mod(numel(value), 2) ~= 0
    check_misuse('vx_scope', 'Quality must be a cell array of vx_signal_quality''s name-value options.');
  end
  quality_options('vx_scope: Quality', value);   % a misspelt name is refused here, not at the first check
end

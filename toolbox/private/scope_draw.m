function view = scope_draw(view)
% SCOPE_DRAW  Draw one frame of the live view from its buffer.
%   VIEW = SCOPE_DRAW(VIEW) sets the traces (and the motion panel's lines,
%   as they are in their units) to the buffer's last seconds,
%   on the clock of its positions (the recording's in VX_RECORD's
%   callback), decimated to about two points per pixel column (the minimum
%   and the maximum of each bucket of positions, so a spike stays visible;
%   a bucket with a break stays a break). Each stretch of samples between breaks is drawn
%   about its own median, so a trace stays in its lane after a break (a
%   headset restarted after a lost link starts at another offset). It
%   colours the labels by each channel's verdict (checked once a second on
%   the last 2 s by VX_SIGNAL_QUALITY; grey while it has under a second to
%   judge), draws the view's events in the window (SCOPE_EVENTS) and, when
%   shown, the spectrum (every 2 s, at every other check).
%
%   A frame costs what changed: the buckets are kept from frame to frame
%   (VIEW.decimation) and only the positions that came since the last
%   frame are folded in, the lines of each panel are set in one call, and
%   a label is set only when its verdict changes.
  state = view.state;
  if state.last < 0
    return;
  end
  [view, x, y] = decimated(view);
  now_s = state.last / state.rate;
  window = [now_s - view.options.Seconds, now_s];
  lanes = numel(view.traces);
  % One call per panel: the lines' data together, the time axes together.
  eeg = bsxfun(@plus, about_medians(y(1:lanes, :)), view.offsets(:));
  set(view.traces, {'XData', 'YData'}, [repmat({x}, lanes, 1), num2cell(eeg, 2)]);
  % The motion rows as they are, in their units, on the traces' time axis.
  motion = numel(view.motion_lines);
  if motion > 0
    set(view.motion_lines, {'XData', 'YData'}, [repmat({x}, motion, 1), num2cell(y(lanes + 1:end, :), 2)]);
  end
  set([view.axes, view.motion_axes], 'XLim', window);

  if now_s - view.checked_at >= 1 || now_s < view.checked_at
    view.checked_at = now_s;
    view = check(view);
  end
  view = draw_notes(view, now_s);
  view.frames = view.frames + 1;
  drawnow();
end

% Each row less its median over each stretch between breaks (the columns
% where every row is NaN).
function y = about_medians(y)
  broken = all(isnan(y), 1);
  edges = diff([true, broken, true]);
  starts = find(edges == -1);
  ends = find(edges == 1) - 1;
  for k = 1:numel(starts)
    part = y(:, starts(k):ends(k));
    if any(isnan(part(:)))
      centre = zeros(size(part, 1), 1);
      for r = 1:size(part, 1)
        centre(r) = median_of(part(r, :));
      end
    else
      centre = median(part, 2);
    end
    y(:, starts(k):ends(k)) = bsxfun(@minus, part, centre);
  end
end

function view = check(view)
  state = view.state;
  recent = unfiltered(state, min(state.size, round(2 * state.rate)));
  recent = recent(:, all(~isnan(recent), 1));   % too little left: the check says 'unknown'
  quality = vx_signal_quality(struct('data', recent, 'channels', shown_map(state), 'rate', state.rate), ...
                              view.options.QualityOptions{:});
  view.quality = quality;
  % Only the labels whose verdict changed are set, in one call.
  colours = struct('good', [0, 0.55, 0], 'poor', [0.9, 0.5, 0], 'bad', [0.85, 0, 0], 'unknown', [0.4, 0.4, 0.4]);
  changed = ~strcmp(quality.verdicts(:)', view.verdicts);
  if any(changed)
    view.verdicts = quality.verdicts(:)';
    shown = cellfun(@(v) colours.(v), view.verdicts(changed), 'UniformOutput', false);
    set(view.labels(changed), {'Color'}, shown(:));
  end
  % The spectrum moves slowly against the traces: it is drawn every other check.
  now_s = state.last / state.rate;
  if ~isempty(view.spectra) && (now_s - view.spectrum_at >= 2 || now_s < view.spectrum_at)
    view.spectrum_at = now_s;
    [density, frequencies] = quality_spectrum(bsxfun(@rdivide, recent, gains_of(state)), state.rate, 1);
    shown = frequencies > 0 & frequencies <= min(100, state.rate / 2);
    % The typical channels set the range; one at the rail or held flat is
    % drawn at its floor. The axis moves only for a change of a decade.
    [limits, ticks] = plot_spectrum_scale(density(:, shown));
    if any(abs(limits - view.spectrum_limits) >= 1) || any(isnan(view.spectrum_limits))
      view.spectrum_limits = limits;
      set(view.spectrum_axes, 'YLim', limits, 'YTick', ticks);
    end
    shown_limits = view.spectrum_limits;
    logs = log10(density(:, shown));
    logs(isnan(logs)) = -Inf;
    logs = min(max(logs, shown_limits(1)), shown_limits(2));
    count = numel(view.spectra);
    set(view.spectra, {'XData', 'YData'}, [repmat({frequencies(shown)}, count, 1), num2cell(logs, 2)]);
    set(view.line_mark, 'XData', [1, 1] * quality.line_frequency, 'YData', shown_limits);
  end
end

% The signal check judges the signal as it came, never as the display
% filter shows it: with a filter on, the last 2 s come from the raw ring.
function traces = unfiltered(state, span)
  lanes = numel(state.rows);
  positions = state.last - span + 1:state.last;
  if state.raw_size == 0
    traces = state.ring(1:lanes, mod(positions, state.size) + 1);
  else
    traces = state.raw(:, mod(positions, state.raw_size) + 1);
  end
  traces(:, positions < 0) = NaN;
end

% The channel map of the lanes alone, so the check's verdicts are the lanes'.
function map = shown_map(state)
  map = state.channels;
  names = fieldnames(map);
  count = numel(map.labels);
  for k = 1:numel(names)
    v = map.(names{k});
    if numel(v) == count
      map.(names{k}) = v(state.rows);
    end
  end
end

function gains = gains_of(state)
  gains = ones(numel(state.rows), 1);
  if isfield(state.channels, 'gains')
    gains = double(state.channels.gains(state.rows));
    gains = gains(:);
  end
end

% The events in the window as dashed lines with their texts near the top,
% in up to 3 rows by the room each text needs (about 5 pixels a character
% at 8 points); a text no row has room for is left out, its line drawn.
% The marks are made again only when the events shown change: on the
% positions' clock they stay where they are as the window moves.
function view = draw_notes(view, now_s)
  events = view.events;
  inside = find(events.onset >= now_s - view.options.Seconds & events.onset <= now_s);
  shown = [events.id(inside); events.onset(inside)]';
  if isequal(shown, view.notes_shown)
    return;
  end
  view.notes_shown = shown;
  delete(view.notes(ishandle(view.notes)));
  view.notes = zeros(1, 0);
  if isempty(inside)
    return;
  end
  count = numel(view.traces);
  spacing = view.options.Scale;
  onsets = events.onset(inside);
  texts = events.text(inside);
  place = get(view.axes, 'Position');
  figure_place = get(view.figure, 'Position');
  seconds_per_pixel = view.options.Seconds / (place(3) * figure_place(3));
  widths = (cellfun(@numel, texts) + 2) * 5 * seconds_per_pixel;
  rows = plot_text_rows(onsets, onsets + widths, 3);
  colour = [0.8, 0.1, 0.1];
  for k = 1:numel(onsets)
    view.notes(end + 1) = line([onsets(k), onsets(k)], [-spacing, count * spacing], 'Parent', view.axes, ...
                               'LineStyle', '--', 'Color', colour, 'Tag', 'vx_scope_annotation', ...
                               'UserData', texts{k});
    if rows(k) > 0
      view.notes(end + 1) = text(onsets(k), count * spacing - (0.4 + 0.6 * (rows(k) - 1)) * spacing, ...
                                 [' ' texts{k}], 'Parent', view.axes, 'Color', colour, 'FontSize', 8, ...
                                 'Tag', 'vx_scope_annotation_text', 'UserData', texts{k});
    end
  end
end

function m = median_of(y)
  y = y(~isnan(y));
  if isempty(y)
    m = 0;
  else
    m = median(y);
  end
end

% At most about POINTS points per trace: each bucket's minimum then
% maximum. Buckets sit on fixed positions (bucket J holds positions J*PER
% to J*PER + PER - 1) and are kept from frame to frame, so a frame folds in,
% in one step, only the positions that came since the last one (with the
% newest bucket's, which fills as they come); the window shows the buckets
% that start inside it, the newest up to the newest sample. A bucket with
% a position without a sample is a break. A span of POINTS positions or
% fewer is drawn as it is.
function [view, x, y] = decimated(view)
  state = view.state;
  n = state.size;
  points = view.options.Points;
  if n <= points
    [x, y] = window_samples(state);
    return;
  end
  d = view.decimation;
  if isempty(d) || d.generation ~= state.generation
    per = ceil(n / floor(points / 2));
    count = ceil(n / per) + 2;   % the buckets a window touches, with room to fold the newest
    rows = size(state.ring, 1);
    d = struct('per', per, 'count', count, 'low', NaN(rows, count), 'high', NaN(rows, count), ...
               'through', -1, 'generation', state.generation);
  end
  per = d.per;
  last = state.last;
  shown = ceil((last - n + 1) / per):floor(last / per);
  fold = max(floor((d.through + 1) / per), shown(1)):shown(end);
  rows = size(state.ring, 1);
  if ~isempty(fold)
    positions = fold(1) * per:(fold(end) + 1) * per - 1;
    positions(positions > last) = last;   % the newest bucket filled with its newest sample: same extremes
    values = state.ring(:, mod(positions, n) + 1);
    values(:, positions < 0) = NaN;
    block = reshape(values, rows, per, numel(fold));   % no transpose: rows stay first
    broken = any(isnan(block), 2);
    low = min(block, [], 2);
    high = max(block, [], 2);
    low(broken) = NaN;
    high(broken) = NaN;
    slots = mod(fold, d.count) + 1;
    d.low(:, slots) = reshape(low, rows, numel(fold));
    d.high(:, slots) = reshape(high, rows, numel(fold));
    d.through = last;
  end
  view.decimation = d;
  slots = mod(shown, d.count) + 1;
  y = zeros(rows, 2 * numel(shown));
  y(:, 1:2:end) = d.low(:, slots);
  y(:, 2:2:end) = d.high(:, slots);
  starts = shown * per;
  x = reshape([starts; min(starts + per - 1, last)], 1, []) / state.rate;
end

function [time, traces] = window_samples(state)
  % The live view's buffer in time order, with each position's time.
  % [TIME, TRACES] = WINDOW_SAMPLES(STATE) gives the last STATE.size positions
  % up to the newest (1-by-N seconds on the stream's clock) and the EEG rows
  % there (rows-by-N, NaN where no sample is): the lanes, then the motion rows.
  n = state.size;
  positions = state.last - n + 1:state.last;
  time = positions / state.rate;
  traces = state.ring(:, mod(positions, n) + 1);
  traces(:, positions < 0) = NaN;
end

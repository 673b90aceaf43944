function view = scope_draw(view, notes)
% SCOPE_DRAW  Draw one frame of the live view from its buffer.
%   VIEW = SCOPE_DRAW(VIEW, NOTES) sets the traces to the buffer's last
%   seconds, decimated to about two points per pixel column (the minimum and
%   the maximum of each bucket, so a spike stays visible; a bucket with a
%   break stays a break), colours the labels by each channel's verdict
%   (checked once a second on the last 2 s by VX_SIGNAL_QUALITY; grey while
%   it has under a second to judge), draws the annotations NOTES (onset s,
%   text) in view and, when shown, the spectrum.
  state = view.state;
  if state.last < 0
    return;
  end
  [time, traces] = scope_window(state);
  [x, y] = decimated(time - time(end), traces, view.options.Points);
  set(view.axes, 'XLim', [-view.options.Seconds, 0]);
  for c = 1:numel(view.traces)
    centre = y(c, :) - median_of(y(c, :));
    set(view.traces(c), 'XData', x, 'YData', centre + view.offsets(c));
  end

  now_s = time(end);
  if now_s - view.checked_at >= 1 || now_s < view.checked_at
    view.checked_at = now_s;
    view = check(view, traces);
  end
  view = draw_notes(view, notes, time);
  view.frames = view.frames + 1;
  drawnow();
end

function view = check(view, traces)
  state = view.state;
  span = min(size(traces, 2), round(2 * state.rate));
  recent = traces(:, end - span + 1:end);
  recent = recent(:, all(~isnan(recent), 1));   % too little left: the check says 'unknown'
  data = zeros(numel(state.channels.labels), size(recent, 2));
  data(state.rows, :) = recent;
  quality = vx_signal_quality(struct('data', data, 'channels', state.channels, 'rate', state.rate), ...
                              view.options.QualityOptions{:});
  view.quality = quality;
  colours = struct('good', [0, 0.55, 0], 'poor', [0.9, 0.5, 0], 'bad', [0.85, 0, 0], 'unknown', [0.4, 0.4, 0.4]);
  for c = 1:numel(view.labels)
    set(view.labels(c), 'Color', colours.(quality.verdicts{c}));
  end
  if ~isempty(view.spectra)
    [density, frequencies] = vx_spectrum(bsxfun(@rdivide, recent, gains_of(state)), state.rate, 1);
    shown = frequencies <= min(100, state.rate / 2);
    for c = 1:numel(view.spectra)
      set(view.spectra(c), 'XData', frequencies(shown), 'YData', log10(max(density(c, shown), 1e-6)));
    end
    set(view.line_mark, 'XData', [1, 1] * quality.line_frequency);
  end
end

function gains = gains_of(state)
  gains = ones(numel(state.rows), 1);
  if isfield(state.channels, 'gains')
    gains = double(state.channels.gains(state.rows));
    gains = gains(:);
  end
end

function view = draw_notes(view, notes, time)
  if isempty(notes) || ~isfield(notes, 'onset')
    return;
  end
  inside = find(notes.onset >= time(1) & notes.onset <= time(end));
  delete(view.notes(ishandle(view.notes)));
  view.notes = zeros(1, 0);
  count = numel(view.traces);
  spacing = view.options.Scale;
  for k = inside(:)'
    at = notes.onset(k) - time(end);
    view.notes(end + 1) = line([at, at], [-spacing, count * spacing], 'Parent', view.axes, ...
                               'LineStyle', '--', 'Color', [0.8, 0.1, 0.1], 'Tag', 'vx_scope_annotation', ...
                               'UserData', notes.text{k});
    view.notes(end + 1) = text(at, count * spacing - 0.5 * spacing, [' ' notes.text{k}], 'Parent', view.axes, ...
                               'Color', [0.8, 0.1, 0.1], 'FontSize', 8, 'Tag', 'vx_scope_annotation_text');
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

% At most about POINTS points per trace: each bucket's minimum then maximum.
function [x, y] = decimated(time, traces, points)
  n = numel(time);
  buckets = floor(points / 2);
  if n <= points
    x = time;
    y = traces;
    return;
  end
  per = ceil(n / buckets);
  buckets = floor(n / per);
  used = (n - buckets * per + 1):n;            % the newest whole buckets
  rows = size(traces, 1);
  block = reshape(traces(:, used), rows, per, buckets);   % no transpose: rows stay first
  broken = any(isnan(block), 2);
  low = min(block, [], 2);
  high = max(block, [], 2);
  low(broken) = NaN;
  high(broken) = NaN;
  y = zeros(rows, 2 * buckets);
  y(:, 1:2:end) = reshape(low, rows, buckets);
  y(:, 2:2:end) = reshape(high, rows, buckets);
  t = time(used);
  t = reshape(t, per, buckets);
  x = reshape([t(1, :); t(end, :)], 1, 2 * buckets);
end

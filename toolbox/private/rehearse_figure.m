function fig = rehearse_figure(r)
% REHEARSE_FIGURE  A rehearsal's timeline as an invisible figure.
%   FIG = REHEARSE_FIGURE(R) draws, against seconds since the first stream
%   began: each stream as a bar (tag 'stream'), each fault as a vertical
%   line with its name (tag 'fault'), each time the headset was away as a
%   shaded band (tag 'gap'), the first drop (tag 'drop'), each event at
%   its stamped time with its error in ms (tag 'event', poorly placed ones
%   in red) and each contact flagged by the signal check (tag 'flag').
%   The tags let a test find what the figure shows.
  plot_headless(false);
  fig = figure('visible', 'off', 'position', [0, 0, 1100, 500]);
  ax = axes('parent', fig);
  hold(ax, 'on');
  span = [0, 1];
  for k = 1:numel(r.streams.origin_s)
    ending = r.streams.end_s(k);
    if ~isfinite(ending)
      ending = r.run_s;
    end
    plot(ax, [r.streams.origin_s(k), ending], [3, 3], '-', 'linewidth', 6, 'color', [0.2, 0.5, 0.8], 'tag', 'stream');
    span = [min(span(1), r.streams.origin_s(k)), max(span(2), ending)];
  end
  for k = 1:numel(r.faults)
    f = r.faults(k);
    if ~f.applied
      continue;
    end
    plot(ax, [f.applied_s, f.applied_s], [0, 4], '--', 'color', [0.6, 0.1, 0.1], 'tag', 'fault');
    text(f.applied_s, 3.8 - 0.25 * mod(k - 1, 3), sprintf(' %s', f.what), 'parent', ax, 'tag', 'fault_label', ...
         'interpreter', 'none');
    if f.gap_s > 0 && any(strcmp(f.what, {'link_lost', 'power_off', 'stall'}))
      patch([f.applied_s, f.applied_s + f.gap_s, f.applied_s + f.gap_s, f.applied_s], [2.6, 2.6, 3.4, 3.4], ...
            [1, 0.8, 0.6], 'parent', ax, 'edgecolor', 'none', 'tag', 'gap');
    end
  end
  if ~isempty(r.loop.first_drop)
    plot(ax, r.loop.first_drop.at_s, 2, 'v', 'markersize', 10, 'color', [0.8, 0.4, 0], 'tag', 'drop');
  end
  e = r.events;
  for k = 1:e.count
    at = e.stamped_s(k);
    if ~isfinite(at)
      at = e.true_sample(k) / max(1, r.streams.rate_hz(1));
    end
    color = [0.1, 0.6, 0.2];
    if any(e.poorly_placed == k)
      color = [0.9, 0, 0];
    end
    plot(ax, at, 1 + min(1, abs(e.error_s(k)) * 1e3 / 2), 'o', 'color', color, 'tag', 'event');
  end
  for k = 1:numel(r.signal)
    if r.signal(k).flagged
      plot(ax, r.signal(k).flagged_at_s, 0.5, 's', 'color', [0.5, 0, 0.5], 'tag', 'flag');
      text(r.signal(k).flagged_at_s, 0.3, sprintf(' %s %s', r.signal(k).label, r.signal(k).verdict), ...
           'parent', ax, 'tag', 'flag_label', 'interpreter', 'none');
    end
  end
  xlim(ax, [span(1) - 0.5, span(2) + 0.5]);
  ylim(ax, [0, 4.2]);
  set(ax, 'ytick', [0.5, 1, 3], 'yticklabel', {'signal', 'events (up: |error| / 2 ms)', 'stream'});
  xlabel(ax, 's since the first stream began');
  title(ax, sprintf('rehearsal of %s: %s', r.script, r.outcome), 'interpreter', 'none');
end

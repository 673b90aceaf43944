function f = rehearse_faults(rows, t, origin, rec, r)
% REHEARSE_FAULTS  What each scheduled fault cost, by the simulated headset's truth.
%   F = REHEARSE_FAULTS(ROWS, T, ORIGIN, REC, R) gives one entry per row of
%   'Faults', in time order (the schedule's order): when it took effect (the
%   truth log's effect), the samples it cost (the headset's samples that
%   never reached the host: those on the link when it dropped, and those it
%   could not take while away, until the next stream began or the script
%   ended), what of that the recording REC marks as positions without
%   samples, whether the recording went on, and what the script saw (R's
%   warnings and error).
  times = cellfun(@(row) row{1}, rows);
  [~, order] = sort(times);   % stable, as the simulated SDK orders them
  rows = rows(order);
  f = struct('time_s', {}, 'what', {}, 'detail', {}, 'applied', {}, 'applied_s', {}, 'applied_clock_s', {}, ...
             'sample', {}, 'electrode', {}, 'state', {}, 'samples_lost', {}, 'samples_unmarked', {}, 'gap_s', {}, ...
             'marked', {}, 'went_on', {}, 'script_saw', {}, 'survived', {}, 'kept_s', {});
  missing = missing_runs(rec);
  last_time = max([t.ended, t.streams.ended, t.calls.time, t.begin]);
  saw = r.warnings;
  if ~isempty(r.error.message)
    saw{end + 1} = ['error: ' r.error.message];
  end
  for k = 1:numel(rows)
    row = rows{k};
    e = struct('time_s', row{1}, 'what', row{2}, 'detail', '', 'applied', false, 'applied_s', NaN, ...
               'applied_clock_s', NaN, 'sample', NaN, 'electrode', NaN, 'state', '', 'samples_lost', 0, ...
               'samples_unmarked', 0, 'gap_s', 0, 'marked', true, 'went_on', true, 'script_saw', {{}}, ...
               'survived', true, 'kept_s', NaN);
    if strcmp(row{2}, 'contact')
      e.electrode = row{3};
      e.state = row{4};
    end
    effect = find(t.effects.row == k, 1);
    if ~isempty(effect)
      e.applied = true;
      e.detail = t.effects.detail{effect};
      e.applied_clock_s = t.effects.clock(effect);
      e.applied_s = e.applied_clock_s - origin;
      e.sample = t.effects.sample(effect);
      if ischar(e.electrode)
        e.electrode = sscanf(e.detail, 'electrode %d');
      end
    end
    if e.applied && any(strcmp(row{2}, {'link_lost', 'power_off'}))
      e = link_cost(e, t, last_time, missing);
      e.script_saw = saw;
    elseif e.applied && any(strcmp(row{2}, {'stall', 'bunch'}))
      held = row{end};
      during = t.reads.clock >= e.applied_clock_s & t.reads.clock <= e.applied_clock_s + held + 2;
      e.samples_lost = sum(t.reads.dropped_samples(during));
      e.gap_s = held;
      e.samples_unmarked = e.samples_lost - marked_samples(missing, e.applied_s, held + 2);
      e.marked = e.samples_unmarked <= 0;
      e.samples_unmarked = max(0, e.samples_unmarked);
    end
    if ~isempty(rec)
      e.kept_s = rec.duration;
    end
    f(end + 1) = e; %#ok<AGROW>
  end
end

function e = link_cost(e, t, last_time, missing)
  % The stream the link carried, the samples on it when it dropped, and the
  % time until the next stream began (or the script's end, never back).
  s = find(t.streams.origin <= e.applied_clock_s, 1, 'last');
  in_flight = 0;
  rate = NaN;
  if ~isempty(s)
    rate = t.streams.rate(s);
    if isfinite(t.streams.samples(s)) && isfinite(e.sample)
      in_flight = max(0, e.sample - t.streams.samples(s));
    end
  end
  next = find(t.streams.origin > e.applied_clock_s, 1);
  e.went_on = ~isempty(next);
  e.survived = e.went_on;
  if e.went_on
    back = t.streams.origin(next);
  else
    back = last_time;
  end
  e.gap_s = max(0, back - e.applied_clock_s);
  away = 0;
  if isfinite(rate)
    away = round(e.gap_s * rate);
  end
  e.samples_lost = in_flight + away;
  if e.went_on
    marked = marked_samples(missing, e.applied_s - in_flight / rate, e.gap_s + 1);
    e.marked = marked > 0;
    e.samples_unmarked = max(0, e.samples_lost - marked);
  else
    % Never back: nothing follows the gap in any file, so nothing can mark it.
    e.marked = false;
    e.samples_unmarked = 0;
  end
end

function runs = missing_runs(rec)
  % The recording's runs of positions without samples: onset s, samples.
  runs = struct('onset', zeros(1, 0), 'samples', zeros(1, 0));
  if isempty(rec) || numel(rec.sample) < 2
    return;
  end
  jumps = find(diff(rec.sample) > 1);
  runs.onset = (rec.sample(jumps) + 1) / rec.rate;
  runs.samples = rec.sample(jumps + 1) - rec.sample(jumps) - 1;
end

function n = marked_samples(runs, at_s, within_s)
  % Samples in the runs that begin within WITHIN_S of AT_S (0.5 s before it too).
  near = runs.onset >= at_s - 0.5 & runs.onset <= at_s + within_s;
  n = sum(runs.samples(near));
end

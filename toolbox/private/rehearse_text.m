function text = rehearse_text(r)
% REHEARSE_TEXT  A rehearsal's report as the summary VX_REHEARSE prints.
%   TEXT = REHEARSE_TEXT(R) is a few lines per section of R: the run, the
%   headset, each fault, the events, the loop and the signal.
  lines = {sprintf('rehearsal of %s on %s: %s after %.1f s', r.script, r.device, r.outcome, r.run_s)};
  if ~isempty(r.error.message)
    lines{end + 1} = sprintf('  the script ended in an error: %s (%s)', r.error.message, r.error.identifier);
  end
  h = r.headset;
  lines{end + 1} = sprintf('headset: %d connect(s), %d start(s), %d stop(s), %d disconnect(s), %d reconnect(s)', ...
                           h.connects, h.starts, h.stops, h.disconnects, h.reconnects);
  lines{end + 1} = sprintf('files written: %d (recordings: %s)', numel(h.files), list_of(h.recordings));
  for k = 1:numel(r.faults)
    f = r.faults(k);
    if ~f.applied
      lines{end + 1} = sprintf('fault %d, %s at %.2f s: never took effect', k, f.what, f.time_s); %#ok<AGROW>
      continue;
    end
    line = sprintf('fault %d, %s at %.3f s (%s): %d sample(s) lost', k, f.what, f.applied_s, f.detail, ...
                   f.samples_lost);
    if any(strcmp(f.what, {'link_lost', 'power_off', 'stall', 'bunch'}))
      line = sprintf('%s, %d not marked in the file; gap %.3f s, %s; %s', line, f.samples_unmarked, f.gap_s, ...
                     choose(f.marked, 'marked', 'not marked'), choose(f.went_on, 'the recording went on', ...
                     sprintf('the recording did not go on (%.2f s kept)', f.kept_s)));
    end
    lines{end + 1} = line; %#ok<AGROW>
    for m = 1:numel(f.script_saw)
      lines{end + 1} = ['    the script saw: ' f.script_saw{m}]; %#ok<AGROW>
    end
  end
  e = r.events;
  lines{end + 1} = sprintf('events: %d; error from the true sample p50 %.2f ms, p99 %.2f ms, max %.2f ms; %d poorly placed', ...
                           e.count, 1e3 * e.p50_s, 1e3 * e.p99_s, 1e3 * e.max_s, numel(e.poorly_placed));
  l = r.loop;
  lines{end + 1} = sprintf('loop: %d reads, longest %.3f s between two (at %.2f s), chunk buffer up to %d packets', ...
                           l.reads, l.longest_read_gap_s, l.longest_read_gap_at_s, l.high_water_chunks);
  if isempty(l.first_drop)
    lines{end + 1} = '  nothing dropped from the buffer';
  else
    lines{end + 1} = sprintf('  first drop: sample %d, taken at %.3f s, %d sample(s): %s', l.first_drop.sample, ...
                             l.first_drop.at_s, l.first_drop.samples, l.first_drop.cause);
  end
  for k = 1:numel(r.signal)
    s = r.signal(k);
    lines{end + 1} = sprintf('signal: %s %s from %.2f s: %s (%s), %s', s.label, s.state, s.applied_s, s.verdict, ...
                             s.reason, choose(s.flagged, sprintf('flagged at %.1f s', s.flagged_at_s), ...
                             'never flagged')); %#ok<AGROW>
  end
  if ~isempty(r.figure)
    lines{end + 1} = ['timeline: ' r.figure];
  end
  text = sprintf('%s\n', lines{:});
end

function text = choose(condition, yes, no)
  text = no;
  if condition
    text = yes;
  end
end

function text = list_of(names)
  if isempty(names)
    text = 'none';
    return;
  end
  [~, base, ext] = cellfun(@fileparts, names, 'UniformOutput', false);
  text = strjoin(strcat(base, ext), ', ');
end

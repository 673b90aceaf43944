function r = rehearse_report(o, run)
% REHEARSE_REPORT  A rehearsal's report, from what its child left behind.
%   R = REHEARSE_REPORT(O, RUN) reads the trace and the truth (REHEARSE_TRACE),
%   the child's printed text and the files the script wrote in O.Folder,
%   and puts them together as VX_REHEARSE's help describes REPORT: the
%   samples each fault cost by the simulated headset's truth, the events'
%   placements in the recording against the true time of their samples,
%   the loop's headroom and the signal check after each contact change.
  t = rehearse_trace(run);
  % The faults' clock: from the first stream's origin (a schedule's or not).
  origin = t.origin;
  if ~isfinite(origin) && ~isempty(t.streams.origin)
    origin = t.streams.origin(1);
  elseif ~isfinite(origin)
    origin = t.begin;
  end
  output = rehearse_file_text(run.output);
  r.script = o.name;
  r.folder = o.Folder;
  r.device = t.device;
  r.outcome = t.outcome;
  if run.stopped && ~strcmp(t.outcome, 'interrupted')
    r.outcome = 'killed';
  elseif isempty(r.outcome)
    r.outcome = 'killed';
  end
  r.error = t.error;
  r.warnings = regexp(output, '^warning: [^\n]*$', 'match', 'lineanchors');
  r.output = output;
  r.run_s = run.run_s;

  r.headset = headset_of(t, o.Folder);
  [rec, r.events.file] = main_recording(r.headset.recordings);
  r.streams = struct('origin_s', t.streams.origin - origin, 'end_s', t.streams.ended - origin, ...
                     'rate_hz', t.streams.rate, 'host_rate_hz', t.streams.host_rate, ...
                     'samples_delivered', t.streams.samples);
  starts = stream_starts(rec, numel(t.streams.origin));
  r.faults = rehearse_faults(o.Faults, t, origin, rec, r);
  r.events = events_of(t, rec, starts, r.events.file, origin);
  r.loop = loop_of(t, origin);
  r.signal = signal_of(r.faults, t, rec, starts, origin);
  r.figure = '';
end

function h = headset_of(t, folder)
  names = t.calls.name;
  count = @(name) sum(strcmp(names, name));
  h.connects = count('vx_eeg_manager_connect');
  h.disconnects = count('vx_eeg_manager_disconnect');
  h.starts = count('vx_eeg_manager_start_stream');
  h.stops = count('vx_eeg_manager_stop_stream');
  h.reconnects = max(0, numel(t.streams.origin) - 1);
  [unique_names, ~, index] = unique(names);
  h.calls = struct('name', {unique_names}, 'count', accumarray(index(:), 1)');
  files = files_under(folder);
  [~, base] = cellfun(@fileparts, files, 'UniformOutput', false);
  own = ~cellfun(@isempty, regexp(base, '^rehearsal', 'once')) | ~cellfun(@isempty, regexp(files, '\.lock', 'once'));
  h.files = files(~own);
  h.recordings = h.files(~cellfun(@isempty, regexpi(h.files, '\.(edf|bdf)$', 'once')));
end

function files = files_under(folder)
  % Every file in FOLDER and its subfolders, with its path.
  files = {};
  listing = dir(folder);
  for k = 1:numel(listing)
    name = listing(k).name;
    if any(strcmp(name, {'.', '..'}))
      continue;
    end
    path = fullfile(folder, name);
    if listing(k).isdir
      files = [files, files_under(path)]; %#ok<AGROW>
    else
      files{end + 1} = path; %#ok<AGROW>
    end
  end
end

function [rec, file] = main_recording(recordings)
  % The longest of the EDF+/BDF+ files the script wrote, as VX_LOAD reads it.
  rec = [];
  file = '';
  quiet = warning('off', 'all');
  restore = onCleanup(@() warning(quiet));
  for k = 1:numel(recordings)
    try
      candidate = vx_load(recordings{k});
    catch
      continue;
    end
    if isempty(rec) || candidate.duration > rec.duration
      rec = candidate;
      file = recordings{k};
    end
  end
end

function starts = stream_starts(rec, count)
  % Where each stream's sample 0 lies in the recording (positions): the
  % clock fits the recorder writes at each stream's onset, else the first
  % stream at 0 and the others after the file's gaps.
  starts = NaN(1, count);
  if isempty(rec) || count == 0
    return;
  end
  starts(1) = 0;
  if isfield(rec, 'clock_fit') && numel(rec.clock_fit) == count
    starts = round([rec.clock_fit.onset] * rec.rate);
  elseif isfield(rec, 'gaps') && numel(rec.gaps.onset) == count - 1
    starts(2:end) = round((rec.gaps.onset + rec.gaps.duration) * rec.rate);
  end
end

function e = events_of(t, rec, starts, file, origin)
  % Each event of the trace against its placement in the recording: its
  % true sample from the host time the script stamped and the truth of
  % the stream taken then (sample k at origin + k / host rate).
  e.count = numel(t.events.text);
  e.texts = t.events.text;
  e.stamped_s = t.events.stamped - origin;
  e.true_sample = NaN(1, e.count);
  e.placed_sample = NaN(1, e.count);
  e.file = file;
  rate = NaN;
  if ~isempty(rec)
    rate = rec.rate;
    notes = rec.annotations;
  end
  for k = 1:e.count
    stamped = t.events.stamped(k);
    if isfinite(stamped)
      s = find(t.streams.origin <= stamped, 1, 'last');
      if isempty(s)
        s = 1;
      end
      if ~isempty(t.streams.origin)
        e.true_sample(k) = starts(s) + (stamped - t.streams.origin(s)) * t.streams.host_rate(s);
      end
    end
    if ~isempty(rec)
      % The same text's occurrence of the same rank, in order of the trace.
      rank = sum(strcmp(t.events.text(1:k), t.events.text{k}));
      same = find(strcmp(notes.text, t.events.text{k}));
      if numel(same) >= rank
        e.placed_sample(k) = notes.sample(same(rank));
      end
    end
  end
  % An event put on a sample (a recording's scheduled row, 'Sample') has
  % no moment of its own: its sample is its truth.
  e.on_sample = ~isfinite(t.events.stamped);
  e.true_sample(e.on_sample) = e.placed_sample(e.on_sample);
  e.error_s = (e.placed_sample - e.true_sample) / rate;
  sizes = sort(abs(e.error_s(isfinite(e.error_s))));
  [e.p50_s, e.p99_s, e.max_s] = deal(NaN);
  if ~isempty(sizes)
    e.p50_s = sizes(max(1, ceil(0.5 * numel(sizes))));
    e.p99_s = sizes(max(1, ceil(0.99 * numel(sizes))));
    e.max_s = sizes(end);
  end
  % A file places an event on a sample: off by more than half a sample and a millisecond is poor.
  e.poorly_placed = find(abs(e.error_s) > 0.5 / rate + 1e-3);
end

function l = loop_of(t, origin)
  reads = t.reads;
  l.reads = numel(reads.clock);
  l.longest_read_gap_s = NaN;
  l.longest_read_gap_at_s = NaN;
  stream_of = zeros(1, l.reads);
  for k = 1:l.reads
    s = find(t.streams.origin <= reads.clock(k), 1, 'last');
    if ~isempty(s)
      stream_of(k) = s;
    end
  end
  % Between two reads of one stream: the wait for a reconnect is not the loop's.
  gaps = diff(reads.clock);
  same = stream_of(1:end - 1) == stream_of(2:end) & stream_of(1:end - 1) > 0;
  gaps(~same) = NaN;
  if any(same)
    [l.longest_read_gap_s, at] = max(gaps);
    l.longest_read_gap_at_s = reads.clock(at) - origin;
  end
  l.high_water_chunks = max([reads.high_water, t.high_water, 0]);
  l.first_drop = [];
  for k = find(reads.dropped_chunks > 0 | reads.dropped_samples > 0)
    s = stream_of(k);
    if s == 0
      continue;
    end
    if k > 1 && stream_of(k - 1) == s && isfinite(reads.last(k - 1))
      first_lost = reads.last(k - 1) + 1;
    else
      first_lost = reads.first(k) - reads.dropped_samples(k);
    end
    cause = 'the link: samples lost on the way';
    if reads.dropped_chunks(k) > 0
      wait = NaN;
      if k > 1
        wait = reads.clock(k) - reads.clock(k - 1);
      end
      cause = sprintf(['the chunk buffer was full (%d packets): the loop waited %.2f s between reads, ' ...
                       'the oldest packets were dropped'], l.high_water_chunks, wait);
    end
    l.first_drop = struct('at_s', t.streams.origin(s) + first_lost / t.streams.host_rate(s) - origin, ...
                          'sample', first_lost, 'samples', reads.dropped_samples(k), ...
                          'read_at_s', reads.clock(k) - origin, 'cause', cause);
    break;
  end
end

function sig = signal_of(faults, t, rec, starts, origin)
  % The signal check of the recording, in 2 s windows from each contact
  % change on: the first window whose verdict for that electrode is not
  % good (and the verdict of the whole rest).
  sig = struct('electrode', {}, 'label', {}, 'state', {}, 'applied_s', {}, 'verdict', {}, 'reason', {}, ...
               'flagged', {}, 'flagged_at_s', {});
  for f = find(strcmp({faults.what}, 'contact'))
    fault = faults(f);
    entry = struct('electrode', fault.electrode, 'label', '', 'state', fault.state, ...
                   'applied_s', fault.applied_s, 'verdict', 'unknown', 'reason', 'no recording', ...
                   'flagged', false, 'flagged_at_s', NaN);
    if ~isempty(rec) && isfinite(fault.sample)
      eeg = find(strcmp(rec.channels.kinds, 'EEG'));
      s = find(t.streams.origin <= fault.applied_clock_s, 1, 'last');
      if isempty(s)
        s = 1;
      end
      from = starts(s) + fault.sample;
      if fault.electrode <= numel(eeg)
        entry.label = rec.channels.labels{eeg(fault.electrode)};
        entry = judged(entry, rec, from, fault.electrode, t.streams.origin(s) - starts(s) / rec.rate - origin);
      end
    end
    sig(end + 1) = entry; %#ok<AGROW>
  end
end

function entry = judged(entry, rec, from, electrode, offset_s)
  quiet = warning('off', 'all');
  restore = onCleanup(@() warning(quiet));
  window = 2 * rec.rate;
  for w = 0:4
    pick = rec.sample >= from + w * window & rec.sample < from + (w + 1) * window;
    verdict = verdict_of(rec, pick, electrode);
    if ~any(strcmp(verdict, {'good', 'unknown'}))
      entry.flagged = true;
      entry.flagged_at_s = (from + w * window) / rec.rate + offset_s;
      break;
    end
  end
  pick = rec.sample >= from;
  [entry.verdict, entry.reason] = verdict_of(rec, pick, electrode);
end

function [verdict, reason] = verdict_of(rec, pick, electrode)
  verdict = 'unknown';
  reason = 'too short';
  if sum(pick) < rec.rate
    return;
  end
  part = rec;
  part.data = rec.data(:, pick);
  part.sample = rec.sample(pick);
  part.time = rec.time(pick);
  q = vx_signal_quality(part);
  verdict = q.verdicts{electrode};
  reason = q.reasons{electrode};
end

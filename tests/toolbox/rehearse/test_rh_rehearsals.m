function tests = test_rh_rehearsals()
% TEST_RH_REHEARSALS  vx_rehearse: the examples and the main job rehearsed
% with scheduled faults in a child process, the report's numbers computed
% again here from the simulated headset's truth (vx_sim('streams') and
% vx_sim('schedule') as the child left them, the truth log, the trace and
% the files), its timeline's objects and PNG; a fault the script does not
% survive; the schedule itself in this process.
  tests = {@examples_rehearsed_with_every_fault, @a_switch_off_is_not_survived, @the_main_job_rehearsed, ...
           @a_child_stopped_at_its_bound_leaves_its_trace, ...
           @misuse_is_refused_before_anything_runs, @the_schedule_applies_on_the_streams_clock};
end

function examples_rehearsed_with_every_fault()
  faults = {{3, 'link_lost', 1.5}, {6.5, 'stall', 0.4}, {7.5, 'contact', 'TP9', 'off'}, {8, 'battery', 12}};
  % example, arguments, its recording, whether it survives the lost link, whether it makes events
  cases = {
    'rest_session',  {11, 'rest.bdf'},    'rest.bdf',    true,  true
    'stimulus_loop', {11, 'stimuli.edf'}, 'stimuli.edf', true,  true
    'slow_loop',     {9, 'slow.edf'},     'slow.edf',    false, false
  };
  for c = 1:size(cases, 1)
    name = cases{c, 1};
    folder = fresh_folder(name);
    png = fullfile(rehearsal_root(), [name '.png']);
    [r, fig] = vx_rehearse([{'rh_then_truth', name}, cases{c, 2}], 'Faults', faults, 'Folder', folder, ...
                           'Figure', png, 'Print', false, 'TimeLimit', 90);
    closer = onCleanup(@() close(fig));
    what = @(text) sprintf('%s: %s', name, text);
    expect_equal(r.outcome, 'finished', what('the script ran to its end'));
    truth = load(fullfile(folder, 'rehearsal-check.mat'));
    expect_true(all([truth.schedule.applied]), what('every fault took effect'));
    expect_equal(numel(r.faults), 4, what('one entry per fault'));
    expect_true(~isempty(strfind(r.faults(4).detail, 'level 12')), what('the battery fell to 12 %'));
    rec = vx_load(fullfile(folder, cases{c, 3}));

    % The lost link's cost, from the truth: the samples on the link when it
    % dropped, and those the headset could not take until it streamed again.
    link = truth.schedule(1);
    s = find([truth.streams.origin_clock_s] <= link.applied_clock_s, 1, 'last');
    in_flight = link.sample - truth.streams(s).samples_delivered;
    rate = truth.streams(s).rate_hz;
    expect_near(r.faults(1).applied_s, link.applied_s, 1e-6, what('when the link was lost'));
    if cases{c, 4}
      away = round((truth.streams(s + 1).origin_clock_s - link.applied_clock_s) * rate);
      expect_equal(r.faults(1).samples_lost, in_flight + away, what('the samples the link cost'));
      expect_true(r.faults(1).went_on && r.faults(1).marked, what('the recording went on, the gap marked'));
      % Nothing lost but the link's gap: one run of positions without
      % samples, where the link dropped, as long as the truth says.
      runs = find(diff(rec.sample) > 1);
      expect_equal(numel(runs), 1, what('one run of positions without samples'));
      missing = rec.sample(runs + 1) - rec.sample(runs) - 1;
      expect_near(missing, in_flight + away, 0.05 * rate, what('the marked gap against the truth'));
      expect_near(rec.sample(runs) / rate, link.applied_s, 0.5, what('the gap begins where the link dropped'));
      expect_true(isempty(r.loop.first_drop), what('nothing dropped from the buffer'));
      contact = r.signal(1);
      expect_true(contact.flagged && strcmp(contact.verdict, 'bad'), what('the loose electrode flagged'));
      expect_equal(contact.label, 'TP9', what('the electrode flagged'));
      expect_true(contact.flagged_at_s >= contact.applied_s - 1 / rate && contact.flagged_at_s <= contact.applied_s + 2.1, ...
                  what('flagged within the first window after the change'));
    else
      expect_true(~r.faults(1).went_on && ~r.faults(1).survived, what('the naive loop does not recover'));
      check_first_drop(r, folder, truth, what);
    end
    if cases{c, 5}
      check_events(r, rec, truth, what);
    else
      expect_equal(r.events.count, 0, what('no events'));
    end
    check_figure(r, fig, png, what);
  end
end

function check_first_drop(r, folder, truth, what)
  % The first read that reports drops: the samples lost start after the
  % previous read's last, taken when the truth says.
  reads = trace_reads(folder);
  k = find(reads(:, 5) > 0, 1);
  expect_true(~isempty(k) && k > 1, what('a read reports dropped packets'));
  first_lost = reads(k - 1, 3) + 1;
  taken = first_lost / truth.streams(1).host_rate_hz;   % since the stream's origin, the faults' clock
  expect_near(r.loop.first_drop.sample, first_lost, 0, what('the first sample dropped'));
  expect_near(r.loop.first_drop.at_s, taken, 1 / truth.streams(1).rate_hz, what('when the first dropped sample was taken'));
  expect_true(~isempty(strfind(r.loop.first_drop.cause, 'buffer was full')), what('the cause'));
  in_stream = reads(:, 1) <= truth.streams(1).end_clock_s;
  longest = max(diff(reads(in_stream, 1)));
  expect_near(r.loop.longest_read_gap_s, longest, 1e-6, what('the longest time between two reads'));
  expect_true(longest >= 0.95, what('the loop''s second of work between reads'));
end

function check_events(r, rec, truth, what)
  % Each event's error again: its true sample from the host time stamped
  % and the stream's truth (sample k at origin + k / host rate), placed
  % where each stream's clock fit in the file says the stream begins.
  expect_true(r.events.count > 0, what('events were made'));
  starts = 0;
  if isfield(rec, 'clock_fit') && numel(rec.clock_fit) == numel(truth.streams)
    starts = round([rec.clock_fit.onset] * rec.rate);
  end
  origins = [truth.streams.origin_clock_s];
  stamped = r.events.stamped_s + origins(1);
  for k = 1:r.events.count
    same = find(strcmp(rec.annotations.text, r.events.texts{k}));
    rank = sum(strcmp(r.events.texts(1:k), r.events.texts{k}));
    placed = rec.annotations.sample(same(rank));
    if isfinite(stamped(k))
      s = find(origins <= stamped(k), 1, 'last');
      true_sample = starts(min(s, numel(starts))) + (stamped(k) - origins(s)) * truth.streams(s).host_rate_hz;
    else
      true_sample = placed;   % put on its sample: that is its truth
      expect_true(r.events.on_sample(k), what(sprintf('event %d is one put on its sample', k)));
    end
    expect_near(r.events.error_s(k), (placed - true_sample) / rec.rate, 1 / rec.rate, ...
                what(sprintf('event %d''s error', k)));
  end
  sizes = sort(abs(r.events.error_s));
  expect_near(r.events.max_s, sizes(end), 1e-12, what('the largest error'));
end

function check_figure(r, fig, png, what)
  % What the timeline must show, from its objects; then its PNG.
  applied = sum([r.faults.applied]);
  expect_equal(numel(findobj(fig, 'tag', 'fault')), applied, what('a line per fault'));
  expect_equal(numel(findobj(fig, 'tag', 'event')), r.events.count, what('a mark per event'));
  gaps = findobj(fig, 'tag', 'gap');
  expect_true(~isempty(gaps), what('the lost link''s gap is shaded'));
  x = get(gaps(end), 'xdata');
  expect_near(min(x), r.faults(1).applied_s, 1e-6, what('the gap begins at the fault'));
  expect_near(max(x), r.faults(1).applied_s + r.faults(1).gap_s, 1e-6, what('the gap ends as the link came back'));
  if isempty(r.loop.first_drop)
    expect_true(isempty(findobj(fig, 'tag', 'drop')), what('no drop drawn'));
  else
    drop = findobj(fig, 'tag', 'drop');
    expect_near(get(drop, 'xdata'), r.loop.first_drop.at_s, 1e-9, what('the first drop drawn where it was'));
  end
  flagged = sum([r.signal.flagged]);
  expect_equal(numel(findobj(fig, 'tag', 'flag')), flagged, what('the flagged electrodes drawn'));
  listing = dir(png);
  expect_true(~isempty(listing) && listing.bytes > 1000, what('the PNG is written under the build tree'));
end

function a_switch_off_is_not_survived()
  folder = fresh_folder('power_off');
  r = vx_rehearse({'rh_record_once', 8}, 'Faults', {{3, 'power_off'}}, 'Folder', folder, 'Figure', '', ...
                  'Print', false, 'TimeLimit', 60);
  f = r.faults(1);
  expect_true(f.applied && ~f.went_on && ~f.survived, 'the recording did not go on');
  expect_true(~isempty(regexp(r.output, 'ended by link lost', 'once')), 'the script saw its recording end');
  rec = vx_load(fullfile(folder, 'once.bdf'));
  expect_near(f.kept_s, rec.duration, 1e-9, 'what was kept: the file''s span');
  expect_near(rec.duration, f.applied_s, 0.5, 'the file holds the samples up to the switch-off');
  expect_true(~isempty(strfind(r.summary, 'did not go on')), 'the summary says so');
end

function a_child_stopped_at_its_bound_leaves_its_trace()
  folder = fresh_folder('bound');
  r = vx_rehearse({'rh_forever'}, 'TimeLimit', 4, 'Faults', {{1, 'battery', 30}}, 'Folder', folder, ...
                  'Figure', '', 'Print', false);
  expect_true(any(strcmp(r.outcome, {'interrupted', 'killed'})), sprintf('stopped at its bound: %s', r.outcome));
  expect_true(r.run_s < 4 + 10 + 10, 'within the bound and its grace');
  expect_equal(r.headset.starts, 1, 'its start is in the call log');
  expect_true(r.faults(1).applied, 'the fault''s effect is in the truth');
  expect_equal(numel(r.streams.origin_s), 1, 'its stream''s truth');
  expect_true(r.loop.reads > 10 && r.loop.high_water_chunks >= 1, 'its reads and the buffer''s fill');
end

function the_main_job_rehearsed()
  examples = fullfile(fileparts(fileparts(fileparts(fileparts(mfilename('fullpath'))))), 'examples');
  addpath(examples);   % where vx_rehearse finds the function, for the child's path
  restore = onCleanup(@() rmpath(examples));
  folder = fresh_folder('record_session');
  r = vx_rehearse({'record_session', '', 6, 250, 'session'}, 'Folder', folder, ...
                  'Faults', {{2, 'link_lost', 1}, {4, 'contact', 'TP9', 'poor'}}, 'Print', false, ...
                  'Figure', fullfile(rehearsal_root(), 'record_session.png'), 'TimeLimit', 120);
  expect_equal(r.outcome, 'finished', 'the main job ran to its end');
  [~, names, exts] = cellfun(@fileparts, r.headset.files, 'UniformOutput', false);
  written = strcat(names, exts);
  for file = {'recording.edf', 'recording.bdf', 'recording.mat', 'recording.png'}
    expect_true(any(strcmp(written, file{1})), sprintf('the main job wrote %s', file{1}));
  end
  expect_equal(r.headset.starts, 2, 'a stream, and another after the reconnect');
  expect_true(r.faults(1).went_on && r.faults(1).marked, 'the lost link''s gap is marked in the recording');
  expect_true(r.faults(1).samples_lost > 0.9 * 250, 'the link cost a second and more');
  expect_equal(r.events.count, 3, 'the main job''s three annotations');
  expect_true(all(r.events.on_sample) && all(r.events.error_s == 0), 'scheduled annotations sit on their samples');
  rec = vx_load(fullfile(folder, 'session', 'recording.bdf'));
  expect_near(rec.annotations.sample, round([0.2, 0.5, 0.8] * 6 * 250), 0, 'on the samples of their times');
end

function misuse_is_refused_before_anything_runs()
  cases = {
    {'no such script'}
    {{'rest_session'}, 'Faults', {{1, 'explode'}}}
    {{'rest_session'}, 'Faults', {{1, 'stall'}}}
    {{'rest_session'}, 'Faults', {{1, 'contact', 'TP9'}}}
    {{'rest_session'}, 'SampleRate', 300}
    {{'rest_session'}, 'Timing', {'warp', 2}}
    {{'rest_session'}, 'Seed', -1}
  };
  for c = 1:numel(cases)
    args = cases{c};
    expect_error(@() vx_rehearse(args{:}), 'vexora:mex:invalidArgument');
  end
end

function the_schedule_applies_on_the_streams_clock()
  % In this process: a stall holds the packets, a contact goes off, the
  % battery falls; the truth of the stream agrees with vx_sim('sample_clock').
  vx_sim('schedule', {{0.4, 'stall', 0.3}, {0.5, 'battery', 20}, {0.2, 'contact', 1, 'flat'}});
  vx_connect();
  vx_start('SampleRate', 250);
  b = vx_read(1, 'Duration', 1.2);
  s = vx_sim('streams');
  expect_near(vx_sim('sample_clock', [0, 100]), s(end).origin_clock_s + [0, 100] / s(end).host_rate_hz, 1e-6, ...
              'the stream''s truth is vx_sim''s');
  rows = vx_sim('schedule');
  expect_equal({rows.what}, {'contact', 'stall', 'battery'}, 'the rows in time order');
  expect_true(all([rows.applied]), 'every row applied');
  for k = 1:numel(rows)
    % The contact from the first packet taken after its moment (0.1 s each here).
    expect_true(rows(k).applied_s >= rows(k).time_s - 1e-9 && rows(k).applied_s < rows(k).time_s + 0.5, ...
                sprintf('%s took effect at its time', rows(k).what));
  end
  expect_near(vx_sim('get', 'battery_level'), 20, 0.1, 'the battery fell (and drains on)');
  arrivals = diff(b.received_at);
  expect_true(max(arrivals) >= 0.25, 'the stall held the packets');
  flat = b.data(1, b.sample >= rows(1).sample);
  expect_true(~isempty(flat) && max(abs(flat)) <= 0.5, 'the electrode is flat from the sample reported');
  expect_true(max(abs(b.data(1, b.sample < rows(1).sample))) > 0.5, 'and not before it');
  expect_error(@() vx_sim('schedule', {{1, 'explode'}}), 'vx_sim:invalidValue');
  expect_error(@() vx_sim('schedule', {{1, 'bunch', 0, 1}}), 'vx_sim:invalidValue');
  vx_sim('schedule', {});
  expect_true(isempty(vx_sim('schedule')), 'an empty schedule clears it');
end

% ---- helpers ----

function folder = fresh_folder(name)
  % A rehearsal's folder under the build tree, empty.
  folder = fullfile(rehearsal_root(), name);
  if exist(folder, 'dir')
    remove_folder(folder);
  end
end

function root = rehearsal_root()
  % Under the build tree, beside the MEX files' folder: build/octave/rehearsals.
  root = fullfile(fileparts(fileparts(which('vx_core_mex'))), 'rehearsals');
  if ~exist(root, 'dir')
    mkdir(root);
  end
end

function reads = trace_reads(folder)
  % The trace's read lines: clock, first, last, count, dropped chunks, dropped samples, fill.
  text = fileread(fullfile(folder, 'rehearsal-trace.txt'));
  rows = regexp(text, '^read ([^\n]*)$', 'tokens', 'lineanchors');
  reads = zeros(numel(rows), 7);
  for k = 1:numel(rows)
    reads(k, :) = sscanf(strrep(rows{k}{1}, 'NaN', 'nan'), '%f')';
  end
end

function expect_near(actual, expected, tolerance, what)
  ok = isequal(size(actual), size(expected)) && all(abs(actual(:) - expected(:)) <= tolerance);
  if ~ok
    error('expect:near', 'expected %s within %g of %s: %s', mat2str(actual, 8), tolerance, mat2str(expected, 8), what);
  end
end

function tests = test_tb_clock()
% TEST_TB_CLOCK  Events on the stream's samples, measured against the simulated
%   headset's truth: the host time at which each sample was really taken.
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', '..', 'toolbox'));
  tests = {@stamped_events_land_on_the_truth_under_a_hard_link, @scheduled_events_sit_on_their_samples, ...
           @events_at_awkward_moments_are_placed_or_marked, @clock_functions_agree_and_refuse_misuse};
end

function hard_link()
  % 100 ppm of drift, 10 ms of jitter, bunches of 4 packets, a 50 ms stall
  % every 3 s.
  vx_sim('set', 'clock_drift_ppm', 100);
  vx_sim('set', 'jitter_ms', 10);
  vx_sim('set', 'bunch_packets', 4);
  vx_sim('set', 'stall_ms', 50);
  vx_sim('set', 'stall_every_s', 3);
end

function answer = stamp_every_100_ms(block, elapsed) %#ok<INUSL>
  % The 'OnBlock' function of a stimulus script: an event every 100 ms,
  % stamped with vx_clock and handed over with 'At'; beside it the system
  % clock, for the arrival-based origin the recording also reports.
  % Each is also placed at once, as a live display would, with the
  % uncertainty the fit gives it then. Called with no input it returns what
  % it stamped, and starts again.
  persistent stamps unix_times placed uncertain next
  answer = [];
  if nargin == 0
    answer = struct('clock', stamps, 'unix', unix_times, 'sample', placed, 'uncertainty', uncertain);
    stamps = [];
    unix_times = [];
    placed = [];
    uncertain = [];
    next = [];
    return;
  end
  if isempty(next)
    next = 0;
  end
  while elapsed >= next
    now = vx_core_mex('clock');   % both clocks at one moment
    t = now.clock_s;
    stamps(end + 1) = t; %#ok<AGROW>
    unix_times(end + 1) = now.unix_s; %#ok<AGROW>
    vx_annotate(sprintf('e%04d', numel(stamps)), 'At', t);
    [placed(end + 1), uncertain(end + 1)] = vx_clock_to_sample(t); %#ok<AGROW>
    next = next + 0.1;
  end
end

function e = p99(x)
  x = sort(abs(x));
  e = x(max(1, ceil(0.99 * numel(x))));
end

function stamped_events_land_on_the_truth_under_a_hard_link()
  hard_link();
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  file = [tempname() '.bdf'];
  mat = [tempname() '.mat'];
  cleanup = onCleanup(@() delete_files({file, mat}));
  stamp_every_100_ms();
  rec = vx_record(60, 'Progress', false, 'File', file, 'KeepData', true, 'OnBlock', @stamp_every_100_ms);
  stamped = stamp_every_100_ms();
  expect_equal(rec.ended.reason, 'duration', 'the recording ran its minute');
  expect_equal(numel(rec.annotations.onset), numel(stamped.clock), 'every stamped event is in the recording');
  [~, order] = sort(stamped.clock);
  truth = vx_sim('sample_clock', rec.annotations.onset * 1000);   % when the sample at each onset was taken
  error_s = truth - stamped.clock(order);
  settled = stamped.clock(order) - vx_sim('sample_clock', 0) >= 5;
  % The same events by the origin that the earliest arrival allows, no drift.
  origin_error = vx_sim('sample_time', (stamped.unix(order) - rec.start_time) * 1000) - stamped.unix(order);
  fit = rec.clock_fit(end);
  fprintf(['    events at 1000 Hz under a hard link, after 5 s: p99 %.3f ms with the clock fit (median %+.3f ms), ' ...
           '%.3f ms by the earliest arrival; drift %.2f ppm (set 100)\n'], 1e3 * p99(error_s(settled)), ...
          1e3 * median(error_s(settled)), 1e3 * p99(origin_error(settled)), fit.drift_ppm);
  expect_true(sum(settled) >= 500, 'some 550 events after the warm-up');
  expect_true(p99(error_s(settled)) <= 1e-3, sprintf('p99 %.3f ms from the truth', 1e3 * p99(error_s(settled))));
  expect_true(abs(fit.drift_ppm - 100) <= 5, sprintf('drift %.2f ppm', fit.drift_ppm));
  % The flag is a bound's, so it may be cautious on a hard link; it is not
  % for most events.
  expect_true(mean(rec.annotations.well_placed(settled)) >= 0.95, ...
              sprintf('settled events well placed: %d of %d', sum(rec.annotations.well_placed(settled)), sum(settled)));
  % An uncertainty leaves out what no arrival shows: the fixed part of the
  % lateness (the link's latency as set, and the host's own wake-up time),
  % the settled events' median error.
  warm = ~settled;
  fixed = median(error_s(settled));
  covered = abs(error_s(warm) - fixed) <= rec.annotations.uncertainty_s(warm) + 1e-4;
  expect_true(mean(covered) >= 0.95, sprintf('warm-up events within their uncertainty: %d of %d', sum(covered), sum(warm)));
  % Placed at once, those of the first two seconds would all be marked
  % (below); the recording waits for the fit to settle before it writes them.
  expect_true(mean(rec.annotations.well_placed(warm)) >= 0.9, ...
              sprintf('the recording waited to place its first events well: %d of %d', ...
                      sum(rec.annotations.well_placed(warm)), sum(warm)));
  % Placed at once, the warm-up events carry the uncertainty of a young fit.
  live = ~isnan(stamped.sample);
  live_error = vx_sim('sample_clock', stamped.sample(live)) - stamped.clock(live) - fixed;
  young = stamped.clock(live) - vx_sim('sample_clock', 0) < 2;
  expect_true(all(stamped.uncertainty(young) > 1e-3), 'placed at once in the first seconds: marked as poorly placed');
  live_covered = abs(live_error) <= stamped.uncertainty(live) + 1e-4;
  expect_true(mean(live_covered) >= 0.95, sprintf('placed at once, within their uncertainty: %d of %d', ...
              sum(live_covered), numel(live_covered)));
  % The files hold the onsets measured.
  back = vx_load(file);
  expect_true(max(abs(back.annotations.onset - rec.annotations.onset)) < 1e-6, 'the BDF+ file holds the onsets measured');
  expect_equal(numel(back.clock_fit), 1, 'the file holds the clock fit');
  expect_true(abs(back.clock_fit.drift_ppm - fit.drift_ppm) < 0.01, 'its drift, as written');
  vx_save(rec, mat);
  stored = load(mat);
  expect_equal(stored.recording.annotations.onset, rec.annotations.onset, 'the .mat file holds them');
  expect_equal(stored.recording.clock_fit.drift_ppm, fit.drift_ppm, 'and the fit');
end

function scheduled_events_sit_on_their_samples()
  % Whatever the reads' timing, on the sample of their time.
  cases = {'TERN-3F1A', 250; 'LYX-91E4', 1000};
  for c = 1:size(cases, 1)
    vx_connect(cases{c, 1});
    rate = cases{c, 2};
    vx_set_sample_rate(rate);
    file = [tempname() '.edf'];
    rec = vx_record(8.5, 'Progress', false, 'File', file, 'Annotations', {2, 'two'; 5, 'five'; 8, 'eight'});
    what = sprintf('%s at %d Hz', cases{c, 1}, rate);
    expect_equal(rec.annotations.text, {'two', 'five', 'eight'}, [what ': in order']);
    expect_true(max(abs(rec.annotations.onset - [2 5 8])) <= 1 / rate, [what ': within one sample']);
    expect_equal(rec.annotations.sample, [2 5 8] * rate, [what ': on their samples']);
    back = vx_load(file);
    delete(file);
    expect_true(max(abs(back.annotations.onset - [2 5 8])) <= 1 / rate, [what ': in the file']);
    vx_disconnect();
  end
end

function events_at_awkward_moments_are_placed_or_marked()
  % Before the first packet, during a stall, after the buffer dropped
  % packets: each is placed within 1 ms of the truth or marked, none lost.
  vx_sim('set', 'stall_every_s', 1.5);
  vx_sim('set', 'stall_ms', 300);
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  vx_start('BufferChunks', 4);
  t_first = vx_clock();
  vx_annotate('before the first packet');
  origin = vx_sim('sample_clock', 0);
  while vx_clock() < origin + 1.6
    pause(0.01);
  end
  t_stall = vx_clock();
  vx_annotate('during a stall', 'At', t_stall);
  pause(1);   % nothing read: the buffer of 4 packets drops
  t_drop = vx_clock();
  vx_annotate('after a drop');
  b = vx_read(0);
  expect_true(b.dropped_chunks > 0, 'the buffer dropped packets');
  pause(3);
  vx_read(0);
  vx_stop();
  notes = vx_annotations();
  expect_equal(sort(notes.text), sort({'before the first packet', 'during a stall', 'after a drop'}), 'none lost');
  times = [t_first, t_stall, t_drop];
  texts = {'before the first packet', 'during a stall', 'after a drop'};
  % An uncertainty leaves out the lateness no arrival shows (the host's own
  % wake-up for the SDK's thread: some 0.2 ms on a busy machine).
  fixed = 5e-4;
  for k = 1:3
    n = find(strcmp(notes.text, texts{k}));
    err = vx_sim('sample_clock', notes.onset(n) * 1000) - times(k);
    ok = abs(err) <= 1e-3 || ~notes.well_placed(n);
    expect_true(ok, sprintf('%s: %.3f ms from the truth, well placed %d', texts{k}, 1e3 * err, notes.well_placed(n)));
    expect_true(abs(err) <= notes.uncertainty_s(n) + fixed, sprintf('%s: %.3f ms from the truth, within its uncertainty (%.3f ms)', ...
                texts{k}, 1e3 * err, 1e3 * notes.uncertainty_s(n)));
  end
end

function clock_functions_agree_and_refuse_misuse()
  vx_connect('TERN-3F1A');
  vx_set_sample_rate(500);
  expect_true(isnan(vx_clock_to_sample(vx_clock())), 'no stream: no placement');
  vx_start();
  pause(4);   % past the fit's youth (3 s)
  vx_read(0);
  t = vx_clock();
  [k, u] = vx_clock_to_sample(t);
  expect_true(abs(vx_sample_to_clock(k) - t) < 1e-9, 'the conversions are inverse');
  expect_true(u > 0 && u < 1e-3, sprintf('an uncertainty comes with it (%.3f ms)', 1e3 * u));
  truth = vx_sim('sample_clock', k);
  expect_true(abs(truth - t) <= 1e-3, sprintf('placed %.3f ms from the truth', 1e3 * (truth - t)));
  note = vx_annotate('on a sample', 'Sample', 100);
  expect_equal([note.sample, note.onset, note.uncertainty_s], [100, 100 / 500, 0], 'placed on its sample');
  vx_set_link_latency(25);
  fit = vx_clock_fit();
  expect_equal(fit.latency_source, 'set', 'the latency set');
  expect_true(abs(vx_sample_to_clock(k) - (t - 0.025 + 0.008)) < 1e-9, 'a latency moves every placement by the change');
  vx_set_link_latency([]);
  expect_equal(getfield(vx_clock_fit(), 'latency_s'), 0.008, 'the model''s again');
  vx_stop();
  expect_error(@() vx_annotate('x', 'At', NaN), 'vexora:mex:invalidArgument', 'vx_annotate: At must be a finite number.');
  expect_error(@() vx_annotate('x', 'Sample', -1), 'vexora:mex:invalidArgument', ...
               'vx_annotate: Sample must be a whole number from 0 to 9007199254740992.');
  expect_error(@() vx_annotate('x', 'At', 1, 'Sample', 1), 'vexora:mex:invalidArgument', ...
               'vx_annotate: give ''At'' or ''Sample'', not both.');
  expect_error(@() vx_set_link_latency(-1), 'vexora:mex:invalidArgument', ...
               'vx_set_link_latency: MS must be a number from 0 to 10000.');
end

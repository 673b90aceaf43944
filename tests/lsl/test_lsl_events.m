function tests = test_lsl_events()
% TEST_LSL_EVENTS  Events reach LSL's consumers once, on time, whole; markers from them are never lost silently.
%   Through programs built on liblsl itself (lsl_marker_consumer,
%   lsl_marker_sender): the marker outlet's last marker before a close, events
%   pushed at their own (earlier) moments, texts bounded to well-formed
%   UTF-8, and the marker inlet under a burst of 100000 markers.
  tests = {@a_close_right_after_an_event_loses_nothing_and_counts_it, ...
           @events_go_out_at_their_own_moments, @texts_go_out_as_bounded_well_formed_utf8, ...
           @a_burst_of_100000_markers_arrives_whole, @beyond_a_small_buffer_the_loss_is_counted_and_warned_once};
end

function a_close_right_after_an_event_loses_nothing_and_counts_it()
  % Each round opens the outlet, makes one event and closes at once; a
  % consumer of another process must receive each, and the close count it.
  rounds = 10;
  ways = {
    % what, how the outlet opens, how the event is made
    'annotate, published by the gateway', @() open_raw('Loop', true), @(text) vx_core_mex('annotate', struct('message', text))
    'vx_annotate, published by the toolbox', @() open_toolbox('Loop'), @(text) vx_annotate(text)
  };
  vx_connect('TERN-3F1A');
  consumer = lsl_start_program('lsl_marker_consumer', {'Loop Markers', sprintf('%d', rounds * size(ways, 1)), 'loop'});
  round = 0;
  for w = 1:size(ways, 1)
    lost = {};
    miscounted = 0;
    for r = 1:rounds
      round = round + 1;
      files = round_files(consumer, round);
      ways{w, 2}();
      lsl_wait_file(files.ready, 30);
      text = sprintf('end %d', round);
      ways{w, 3}(text);
      closed = vx_lsl_close();
      miscounted = miscounted + (closed.markers_pushed ~= 1);
      fclose(fopen(files.closed, 'w'));
      lsl_wait_file(files.done, 30);
      got = lsl_read_markers(files.markers);
      if ~isequal(got.texts, {text})
        lost{end + 1} = text; %#ok<AGROW>
      end
    end
    fprintf('    %s: %d rounds, %d lost, %d miscounted\n', ways{w, 1}, rounds, numel(lost), miscounted);
    expect_true(isempty(lost), sprintf('%s: each round''s event received once (%s)', ways{w, 1}, strjoin(lost, ', ')));
    expect_equal(miscounted, 0, sprintf('%s: each close counts its event', ways{w, 1}));
  end
end

function events_go_out_at_their_own_moments()
  vx_connect('TERN-3F1A');
  open_toolbox('Moments');
  consumer = lsl_start_program('lsl_marker_consumer', {'Moments Markers', '1', 'moments'});
  files = round_files(consumer, 1);
  lsl_wait_file(files.ready, 30);
  t = vx_clock();
  pushed = vx_core_mex('lsl_push_markers', struct('messages', {{'three s before', 'now', 'one s before'}}, ...
                                                    'clock_s', [t - 3, t, t - 1]));
  expect_equal(pushed.pushed, 3, 'pushed');
  vx_annotate('given', 'At', t - 2);
  before = vx_clock();
  vx_annotate('made now');
  after = vx_clock();
  vx_lsl_close();
  fclose(fopen(files.closed, 'w'));
  lsl_wait_file(files.done, 30);
  got = lsl_read_markers(files.markers);
  expect_equal(got.texts, {'three s before', 'now', 'one s before', 'given', 'made now'}, 'each once, in push order');
  err = abs(got.stamps(1:4) - [t - 3, t, t - 1, t - 2]);
  fprintf('    stamps at most %.3f ms from the moments given\n', 1e3 * max(err));
  expect_true(max(err) < 1e-4, 'each stamped with its own moment, on the consumer''s corrected clock');
  expect_true(got.stamps(5) >= before - 1e-4 && got.stamps(5) <= after + 1e-4, 'an event made now, at its call');
end

function texts_go_out_as_bounded_well_formed_utf8()
  % Octave's characters are bytes: a text can carry bytes that are not UTF-8.
  cases = {
    % what, text, as received
    'a byte that is not UTF-8', char([97 255 98]), 'a?b'
    'a lead byte cut short', char([120 226 130]), 'x??'
    'a text of 100 kB', repmat('x', 1, 100000), repmat('x', 1, 1024)
    'a text cut on a character''s edge', repmat(char([226 130 172]), 1, 400), repmat(char([226 130 172]), 1, 341)
  };
  vx_connect('TERN-3F1A');
  open_raw('Texts', true);
  consumer = lsl_start_program('lsl_marker_consumer', {'Texts Markers', '1', 'texts'});
  files = round_files(consumer, 1);
  lsl_wait_file(files.ready, 30);
  t = vx_clock();
  for k = 1:size(cases, 1)
    vx_core_mex('annotate', struct('message', cases{k, 2}));
    vx_core_mex('lsl_push_markers', struct('messages', {cases(k, 2)}, 'clock_s', t));
  end
  closed = vx_lsl_close();
  fclose(fopen(files.closed, 'w'));
  lsl_wait_file(files.done, 30);
  got = lsl_read_markers(files.markers);
  expect_equal(closed.markers_pushed, 2 * size(cases, 1), 'every marker pushed');
  % annotate's copy goes out from the outlets' thread, a push at once: the
  % two may interleave, so the texts are compared as sets.
  expected = sort([cases(:, 3)', cases(:, 3)']);
  expect_equal(numel(got.texts), numel(expected), 'every marker received');
  expect_true(isequal(sort(got.texts), expected), ...
              'as annotate''s copy and as pushed, each bounded well-formed UTF-8 (a byte that is not UTF-8 as ?)');
end

function a_burst_of_100000_markers_arrives_whole()
  % MATLAB takes nothing while the burst arrives: the inlet holds it.
  f = lsl_fixture();
  sender = lsl_start_program('lsl_marker_sender', {'Burst', '100000', '0', '1', '40', 'whole-burst'});
  stream = vx_lsl_subscribe('Name', 'Burst', 'Timeout', 30, 'Library', f.liblsl);
  expect_equal(stream.buffer_markers, 100000, 'the default buffer');
  lsl_wait_file([sender '.done'], 60);
  pause(8);   % liblsl carries them at some 15000 a second: most wait for MATLAB
  lastwarn('');
  m = take_all(100000, 30);
  sent = lsl_read_sent([sender '.sent']);
  fprintf('    %d of %d markers, lost %d\n', numel(m.texts), numel(sent.texts), m.lost);
  expect_equal(numel(sent.texts), 100000, 'the burst was sent');
  expect_true(isequal(m.texts, sent.texts), 'every marker, in order');
  expect_equal(m.lost, 0, 'none lost');
  expect_true(numel(m.sent_times) == numel(sent.stamps) && max(abs(m.sent_times - sent.stamps)) < 1e-6, ...
              'each with its stamp (the log''s to 9 decimals)');
  [~, id] = lastwarn();
  expect_true(~strcmp(id, 'vexora:lsl:markersLost'), 'no warning');
  vx_lsl_unsubscribe();
end

function beyond_a_small_buffer_the_loss_is_counted_and_warned_once()
  f = lsl_fixture();
  backtrace = warning('off', 'backtrace');   % the warnings are expected: their text alone in the log
  restore = onCleanup(@() warning(backtrace));
  sender = lsl_start_program('lsl_marker_sender', {'SmallBurst', '5000', '0', 'small'});
  vx_lsl_subscribe('Name', 'SmallBurst', 'Timeout', 30, 'Buffer', 1000, 'Library', f.liblsl);
  lsl_wait_file([sender '.done'], 60);
  pause(1);
  lastwarn('');
  first = vx_lsl_markers();
  [~, id] = lastwarn();
  expect_equal(id, 'vexora:lsl:markersLost', 'warned when the loss first shows');
  lastwarn('');
  second = vx_lsl_markers();
  [~, id] = lastwarn();
  expect_true(~strcmp(id, 'vexora:lsl:markersLost'), 'once per subscription');
  status = vx_core_mex('lsl_status');
  sent = lsl_read_sent([sender '.sent']);
  fprintf('    kept %d, lost %d of %d\n', numel(first.texts) + numel(second.texts), first.lost, numel(sent.texts));
  expect_equal(first.texts, sent.texts(4001:5000), 'the newest 1000 kept, in order');
  expect_equal([first.lost, second.lost, status.subscribed_lost], [4000, 4000, 4000], ...
               'the rest counted as lost, for the subscription');
  % A new subscription counts, and warns, afresh.
  vx_lsl_unsubscribe();
  again = lsl_start_program('lsl_marker_sender', {'SmallBurst', '1500', '0', 'again'});
  vx_lsl_subscribe('Name', 'SmallBurst', 'Timeout', 30, 'Buffer', 1000, 'Library', f.liblsl);
  lsl_wait_file([again '.done'], 60);
  pause(1);
  lastwarn('');
  m = vx_lsl_markers();
  [~, id] = lastwarn();
  expect_equal(m.lost, 500, 'counted from 0 again');
  expect_equal(id, 'vexora:lsl:markersLost', 'and warned again');
  vx_lsl_unsubscribe();
end

% ---- helpers ----

function open_raw(name, publish)
  % The gateway's outlet as a program without the toolbox opens it.
  f = lsl_fixture();
  vx_core_mex('lsl_open', struct('name', name, 'source_id', [name '-1'], 'sample_frequency_hz', 250, ...
                                 'channels', struct('label', 'Fz', 'type', 'EEG', 'unit', 'uV'), ...
                                 'publish_annotations', publish, 'library', f.liblsl));
end

function open_toolbox(name)
  f = lsl_fixture();
  vx_lsl_open('Name', name, 'Library', f.liblsl);
end

function files = round_files(prefix, round)
  base = sprintf('%s-%d', prefix, round);
  files = struct('ready', [base '.ready'], 'markers', [base '.markers'], 'closed', [base '.closed'], ...
                 'done', [base '.done']);
end

function m = take_all(count, seconds)
  m = struct('texts', {{}}, 'sent_times', zeros(1, 0), 'lost', 0);
  started = tic();
  while numel(m.texts) < count && toc(started) < seconds
    got = vx_lsl_markers();
    m.texts = [m.texts, got.texts];
    m.sent_times = [m.sent_times, got.sent_times];
    m.lost = got.lost;
    if isempty(got.texts)
      pause(0.05);
    end
  end
end

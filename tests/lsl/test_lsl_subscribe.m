function tests = test_lsl_subscribe()
% TEST_LSL_SUBSCRIBE  A marker stream looked up by type is the other program's, never the headset's own.
%   With VX_LSL_OPEN's outlets open (one of them of type 'Markers'), a
%   stimulus program of another process (lsl_marker_sender) offers its
%   markers: the README's LSL block, run as written on the headset
%   VX_CONNECT() picks, and VX_RECORD's 'Markers', {'Type', 'Markers'}
%   receive its markers; a marker stream that sends nothing during a
%   recording is warned of.
  tests = {@the_readmes_block_runs_as_written, @a_recording_by_type_collects_the_other_programs_markers, ...
           @a_recording_whose_marker_stream_sends_nothing_warns};
end

function the_readmes_block_runs_as_written()
  % liblsl is found by the loader, as the README's installation puts it.
  code = readme_lsl_block();
  no_other_markers_stream();
  sender = lsl_start_program('lsl_marker_sender', {'ReadmeStimuli', '3', '0.3', 'readme'});
  % The block's "..." is the time the other program sends in.
  code = strrep(code, sprintf('\n...\n'), sprintf('\nlsl_wait_file([sender ''.done''], 60); pause(1);\n'));
  eval(code);
  sent = lsl_read_sent([sender '.sent']);
  expect_equal(m.texts, sent.texts, 'the README''s subscription receives the other program''s markers');
  expect_equal(numel(m.times), numel(sent.texts), 'each with its time on the host''s clock');
end

function a_recording_by_type_collects_the_other_programs_markers()
  f = lsl_fixture();
  vx_connect('TERN-3F1A');
  vx_lsl_open('Library', f.liblsl);
  no_other_markers_stream();
  sender = lsl_start_program('lsl_marker_sender', {'RecordStimuli', '3', '0.4', 'record'});
  lastwarn('');
  rec = vx_record(4, 'Markers', {'Type', 'Markers', 'Timeout', 10}, 'Progress', false);
  sent = lsl_read_sent([sender '.sent']);
  expect_equal(rec.lsl_markers, 3, 'every marker of the other program');
  expect_true(all(ismember(sent.texts, rec.annotations.text)), 'each an event of the recording');
  [~, id] = lastwarn();
  expect_true(~strcmp(id, 'vexora:record:noMarkers'), 'no warning of a silent stream');
end

function a_recording_whose_marker_stream_sends_nothing_warns()
  f = lsl_fixture();
  vx_connect('TERN-3F1A');
  vx_lsl_open('Library', f.liblsl);
  no_other_markers_stream();
  lsl_start_program('lsl_marker_sender', {'SilentStimuli', '0', '0', 'silent'});
  lastwarn('');
  rec = vx_record(2, 'Markers', {'Type', 'Markers', 'Timeout', 10}, 'Progress', false);
  [message, id] = lastwarn();
  expect_equal(rec.lsl_markers, 0, 'nothing was sent');
  expect_equal(id, 'vexora:record:noMarkers', 'the silent stream is warned of');
  expect_true(~isempty(strfind(message, '"SilentStimuli"')), 'by the name of the stream it subscribed to');
end

% ---- helpers ----

function code = readme_lsl_block()
  % The README's code block of the headset on the Lab Streaming Layer.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  text = fileread(fullfile(root, 'README.md'));
  section = strfind(text, '## The headset on the Lab Streaming Layer');
  expect_equal(numel(section), 1, 'the README has its LSL section');
  block = regexp(text(section:end), '```\n(.*?)```', 'tokens', 'once');
  code = block{1};
  expect_true(~isempty(strfind(code, 'vx_lsl_subscribe(''Type'', ''Markers'')')), ...
              'the block subscribes by type');
end

function no_other_markers_stream()
  % Waits until the senders of earlier tests are gone, so that the one
  % stream of type 'Markers' besides the outlet's own is this test's.
  lib = lsl_loadlib();
  waited = tic();
  while system('pgrep -f ''[l]sl_marker_sender'' > /dev/null') == 0 && toc(waited) < 90
    pause(0.5);   % a sender of an earlier test lingers after its last marker
  end
  while numel(lsl_resolve_byprop(lib, 'type', 'Markers', 3, 0.5)) > own_markers_outlets()
    if toc(waited) > 90
      error('lsl:busy', 'marker streams of earlier tests are still there after 90 s');
    end
    pause(0.5);
  end
end

function n = own_markers_outlets()
  status = vx_core_mex('lsl_status');
  n = double(status.outlet_open);
end

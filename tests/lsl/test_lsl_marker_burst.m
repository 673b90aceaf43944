function tests = test_lsl_marker_burst()
% TEST_LSL_MARKER_BURST  A stimulus program's burst of markers during a recording.
  tests = {@a_hundred_thousand_markers_cost_no_sample};
end

function a_hundred_thousand_markers_cost_no_sample()
  % 100000 markers from another program, 2000 a second, during a minute of
  % LYX at 1000 Hz into BDF+: every sample is kept, the file is as long as
  % the recording, every marker is in the recording and in its file (or the
  % sidecar the file names), and the recorder returns as the minute ends.
  f = lsl_fixture();
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  count = 100000;
  sender = lsl_start_program('lsl_marker_sender', {'BurstStimuli', sprintf('%d', count), '0.05', '100', 'burst'});
  file = fullfile(f.work, 'burst.bdf');
  rec = vx_record(60, 'Progress', false, 'File', file, 'Overwrite', true, ...
                  'Markers', {'Name', 'BurstStimuli', 'Timeout', 30, 'Library', f.liblsl});
  returned = vx_core_mex('clock');
  fprintf('    returned %.2f s after the recording''s end; %d markers, %d lost\n', ...
          returned.unix_s - rec.start_time - 60, rec.lsl_markers, rec.lsl_markers_lost);
  expect_equal(rec.ended.message, 'Recorded 60 s.', 'ended by the stream''s last position');
  expect_true(returned.unix_s - rec.start_time - 60 <= 2, 'returned within 2 s of the end');
  expect_equal(rec.samples, 60000, 'every sample');
  expect_equal(rec.drops.chunks, 0, 'nothing dropped');
  expect_equal(rec.lsl_markers_lost, 0, 'no marker lost');
  sent = read_sent([sender '.sent']);
  expect_equal(numel(sent), count, 'the sender sent them all');
  expect_equal(rec.lsl_markers, count, 'every marker received');
  expect_true(all(ismember(sent, rec.annotations.text)), 'every marker is an event of the recording');
  back = vx_load(file);
  expect_true(back.duration <= 60 + rec.file_info.record_duration + 1e-9, 'end padding of one record at most');
  expect_equal(size(back.data, 2), 60000, 'the file holds every sample');
  expect_true(all(ismember(sent, back.annotations.text)), 'every marker in the file or its sidecar');
end

function texts = read_sent(path)
  % The texts of the sender's log, one line each: TEXT<TAB>STAMP.
  fid = fopen(path, 'r');
  columns = textscan(fid, '%s %f', 'Delimiter', sprintf('\t'), 'Whitespace', '');
  fclose(fid);
  texts = reshape(columns{1}, 1, []);
end

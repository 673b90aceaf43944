function tests = test_lsl_recording()
% TEST_LSL_RECORDING  LabRecorder's file of a recording puts every event where the recording does.
%   LabRecorder's command-line recorder (LabRecorderCLI, built on liblsl)
%   records the headset's EEG outlet and its marker outlet (VX_LSL_OPEN)
%   while VX_RECORD writes a BDF+ file, with events made at once (from the
%   'OnBlock' function: VX_ANNOTATE, and a text it returns), at an earlier
%   time ('At'), on a sample ('Sample') and scheduled ('Annotations'); pyxdf
%   reads the XDF file.
  tests = {@labrecorder_puts_every_event_on_the_recordings_sample};
end

function labrecorder_puts_every_event_on_the_recordings_sample()
  f = lsl_fixture();
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  outlet = vx_lsl_open('Name', 'Session', 'Library', f.liblsl);
  xdf = fullfile(f.work, 'session.xdf');
  bdf = fullfile(f.work, 'session.bdf');
  fifo = fullfile(f.work, 'labrecorder.fifo');
  for old = {xdf, [xdf '.log'], fifo}
    if exist(old{1}, 'file')
      delete(old{1});
    end
  end
  system(sprintf('mkfifo ''%s''', fifo));
  % LabRecorderCLI stops when a line arrives on its standard input.
  system(sprintf('''%s'' ''%s'' "name=''%s''" "name=''%s''" < ''%s'' > ''%s.log'' 2>&1 &', ...
                 fullfile(f.tools, 'labrecorder-build', 'LabRecorderCLI'), xdf, outlet.name, ...
                 outlet.marker_name, fifo, xdf));
  stop = fopen(fifo, 'w');
  lsl_labrecorder('await', 1.5);

  on_block([], -1);
  rec = vx_record(6, 'File', bdf, 'Overwrite', true, 'KeepData', true, 'Progress', false, ...
                  'Annotations', {1, 'scheduled at 1 s'; 4.5, 'scheduled at 4.5 s'; 4.5, 'scheduled beside it'}, ...
                  'OnBlock', @on_block);
  vx_lsl_close();
  fprintf(stop, '\n');
  fclose(stop);
  waited = tic();
  while system(sprintf('pgrep -f ''LabRecorderCLI %s'' > /dev/null', xdf)) == 0 && toc(waited) < 30
    pause(0.2);
  end
  delete(fifo);
  expect_equal(rec.ended.reason, 'duration', 'the recording ran its course');
  expect_equal(rec.callback_errors.count, 0, 'the OnBlock function did all it was to');

  streams = lsl_read_xdf(xdf, fullfile(f.work, 'session-xdf'));
  eeg = streams(strcmp({streams.name}, outlet.name));
  markers = streams(strcmp({streams.name}, outlet.marker_name));
  expect_true(numel(eeg) == 1 && numel(markers) == 1, 'both streams in the XDF file');
  % Sorted by stamp; equal stamps keep the order they were pushed in.
  [stamps, order] = sort(markers.stamps);
  texts = markers.texts(order);
  back = vx_load(bdf);
  expect_equal(numel(rec.annotations.text), 7, 'the recording holds every event');
  expect_equal(texts, rec.annotations.text, 'each event once, as a marker, in the recording''s order');
  expect_equal(back.annotations.text, rec.annotations.text, 'with the texts of the BDF+ file');

  % Where the recording put each event: its sample, that sample's counter,
  % and the EEG stream's stamp of that counter in LabRecorder's file.
  counters = rec.data(end, :);
  [kept, at] = ismember(rec.annotations.sample, rec.sample);
  expect_true(all(kept), 'each event lies on a sample the recording holds');
  [found, row] = ismember(counters(at), eeg.values(end, :));
  expect_true(all(found), 'and LabRecorder recorded those samples');
  err = stamps - eeg.stamps(row);
  fprintf('    %d events: marker stamp minus the EEG stamp of the recording''s sample: %s ms\n', numel(err), ...
          sprintf('%+.3f ', 1e3 * err));
  expect_true(max(abs(err)) <= 1e-3, 'every marker within 1 ms of where the recording put its event');
end

function answer = on_block(block, elapsed)
  % Events made while the recording runs: a returned text, now, at an
  % earlier moment, on a sample.
  persistent done earlier;
  answer = [];
  if elapsed < 0
    done = struct('returned', false, 'taken', false, 'now', false, 'at', false, 'sample', false);
    return;
  end
  if ~done.returned && elapsed > 1.5
    done.returned = true;
    answer = 'returned text';
  elseif ~done.taken && elapsed > 2
    done.taken = true;
    earlier = vx_clock();
  elseif ~done.now && elapsed > 2.5
    done.now = true;
    vx_annotate('made now');
  elseif ~done.at && elapsed > 3
    done.at = true;
    vx_annotate('at an earlier moment', 'At', earlier);
  elseif ~done.sample && elapsed > 3.5 && ~isempty(block.sample)
    done.sample = true;
    vx_annotate('on a sample', 'Sample', block.sample(1) - 300);
  end
end

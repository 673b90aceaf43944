function tests = test_tb_quality()
% TEST_TB_QUALITY  The signal check finds the electrodes the simulated headset has in bad contact.
  tests = {@flags_exactly_the_electrodes_in_bad_contact_from_the_stream_and_the_file, ...
           @flags_nothing_when_every_electrode_is_good, @the_main_jobs_spectrum_shows_alpha_and_the_line, ...
           @too_little_data_is_unknown_never_good, @a_bids_dataset_marks_what_was_not_judged_na};
end

% What the check must say of an electrode in each contact the simulator knows.
function [verdict, reason] = expected_for(contact)
  table = {
    'good', 'good', ''
    'poor', 'poor', 'line noise'
    'off',  'bad',  'railed'
    'flat', 'bad',  'flat'
  };
  row = find(strcmp(table(:, 1), contact));
  verdict = table{row, 2};
  reason = table{row, 3};
end

function flags_exactly_the_electrodes_in_bad_contact_from_the_stream_and_the_file()
  % device, rate, line Hz, contacts from electrode 1
  cases = {
    'TERN-3F1A', 250, 50, 'good poor off'
    'ROOK-08D3', 250, 60, 'good good good good poor good flat'
    'LYX-91E4',  1000, 50, 'off good good good good good good good good good good good good good good good poor'
  };
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  for k = 1:size(cases, 1)
    [device, rate, line, contacts] = cases{k, :};
    vx_close();
    vx_sim('reset');
    vx_sim('set', 'line_frequency_hz', line);
    vx_sim('set', 'electrode_contact', contacts);
    vx_connect(device);
    vx_set_sample_rate(rate);
    truth = strsplit(vx_sim('get', 'electrode_contact'), ' ');
    file = fullfile(folder, sprintf('case%d.bdf', k));
    rec = vx_record(3, 'File', file, 'KeepData', true, 'Progress', false);
    kept_in_file = rec;   % as vx_record returns it without 'KeepData': the samples in the file only
    kept_in_file.data = rec.data(:, []);
    kept_in_file.sample = rec.sample([]);
    sources = {rec, file, kept_in_file};
    names = {'the stream', 'the file', 'the recording kept in its file'};
    for s = 1:numel(sources)
      q = vx_signal_quality(sources{s});
      what = sprintf('%s at %g Hz, line %d Hz, from %s', device, rate, line, names{s});
      expect_equal(q.line_frequency, line, [what ': the line frequency found']);
      expect_equal(numel(q.labels), numel(truth), [what ': one entry per EEG channel']);
      for c = 1:numel(truth)
        [verdict, reason] = expected_for(truth{c});
        expect_equal(q.verdicts{c}, verdict, sprintf('%s: %s (%s) verdict', what, q.labels{c}, truth{c}));
        expect_equal(q.reasons{c}, reason, sprintf('%s: %s (%s) reason', what, q.labels{c}, truth{c}));
      end
    end
    if k == 1   % a BIDS dataset's channel status says the same
      info = vx_save_bids(rec, fullfile(folder, 'bids'), 'Subject', '01', 'Task', 'rest');
      lines = strsplit(strtrim(fileread(fullfile(info.folder, 'sub-01_task-rest_channels.tsv'))), sprintf('\n'));
      for c = 1:numel(truth)
        columns = strsplit(lines{c + 1}, sprintf('\t'));
        [verdict, reason] = expected_for(truth{c});
        status = {'good', 'n/a'};
        if ~strcmp(verdict, 'good')
          status = {'bad', reason};
        end
        expect_equal(columns(4:5), status, sprintf('channels.tsv of %s (%s)', columns{1}, truth{c}));
      end
    end
  end
end

function flags_nothing_when_every_electrode_is_good()
  % device, rate, line Hz, gain: the verdict is taken at the electrode's input
  cases = {
    'TERN-3F1A', 500,   50, 1
    'ROOK-08D3', 250,   60, 12
    'LYX-91E4',  250,   50, 12
    'LYX-91E4',  16000, 60, 1
  };
  for k = 1:size(cases, 1)
    [device, rate, line, gain] = cases{k, :};
    vx_close();
    vx_sim('reset');
    vx_sim('set', 'line_frequency_hz', line);
    info = vx_connect(device);
    vx_set_sample_rate(rate);
    vx_set_channel(1:info.electrode_count, 'Gain', gain);
    q = vx_signal_quality(3);
    what = sprintf('%s at %d Hz, line %d Hz, gain %d', device, rate, line, gain);
    expect_equal(q.line_frequency, line, [what ': the line frequency found']);
    flagged = q.labels(~strcmp(q.verdicts, 'good'));
    expect_true(isempty(flagged), sprintf('%s: none flagged (flagged: %s)', what, strjoin(flagged, ' ')));
    expect_true(all(q.rms_uv > 3 & q.rms_uv < 60), [what ': EEG-band RMS at the input, not times the gain']);
  end
end

function the_main_jobs_spectrum_shows_alpha_and_the_line()
  % The main job's session on ROOK: its summary ends with the check's table,
  % one line per EEG channel, and its spectrum PNG is drawn from the file as
  % it draws it, figure objects read back here.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'examples'));
  folder = tempname();
  cleanup = onCleanup(@() remove_folder(folder));
  shown = evalc('summary = record_session(''ROOK-08D3'', 6, 250, folder);');
  sites = {'Fp1', 'Fp2', 'C3', 'C4', 'P3', 'P4', 'O1', 'O2'};
  for k = 1:numel(sites)
    expect_true(~isempty(regexp(shown, ['\n' sites{k} ' +good '], 'once')), ['the summary''s table: ' sites{k}]);
  end
  expect_equal(summary.quality.labels, sites, 'the summary holds the check');
  spectrum = summary.files{end};
  expect_true(~isempty(strfind(spectrum, 'spectrum')) && exist(spectrum, 'file') == 2, 'the spectrum PNG was written');
  fig = vx_plot_spectrum(vx_load(summary.files{2}), 'Visible', false);
  closer = onCleanup(@() close(fig));
  traces = findobj(fig, 'Tag', 'vx_spectrum_trace');
  labels = arrayfun(@(h) get(h, 'UserData'), traces, 'UniformOutput', false);
  expect_equal(sort(labels(:))', sort(sites), 'one trace per EEG channel');
  expect_equal(get(findobj(fig, 'Tag', 'vx_spectrum_line'), 'UserData'), 50, 'the line frequency marked');
  alpha = get(findobj(fig, 'Tag', 'vx_spectrum_alpha'), 'XData');
  expect_equal([min(alpha), max(alpha)], [8, 12], 'the alpha band shaded');
  for site = {'O1', 'O2', 'P3', 'P4'}
    h = traces(strcmp(labels, site{1}));
    f = get(h, 'XData');
    p = get(h, 'YData');
    at_alpha = max(p(f >= 9 & f <= 11));
    around = median(p((f >= 5 & f <= 7) | (f >= 14 & f <= 20)));
    expect_true(at_alpha > 20 * around, sprintf('%s: the alpha peak stands out (%.3g vs %.3g)', site{1}, at_alpha, around));
    expect_true(max(p(f >= 49 & f <= 51)) > 10 * median(p(f >= 40 & f <= 48)), [site{1} ': the line peak']);
  end
end

function block = eeg_block(seconds, nan_rows)
  % Two EEG rows of a plain rhythm (good by every rule) and the counter at
  % 250 Hz; the rows NAN_ROWS hold NaN throughout.
  rate = 250;
  sample = 0:round(seconds * rate) - 1;
  t = sample / rate;
  eeg = [20 * sin(2 * pi * 10 * t) + 8 * sin(2 * pi * 3.3 * t); 15 * sin(2 * pi * 7 * t + 1)];
  eeg(nan_rows, :) = NaN;
  block = struct('data', [eeg; sample], 'sample', sample, 'rate', rate, ...
                 'channels', struct('labels', {{'Fp1', 'O2', 'Counter'}}, 'kinds', {{'EEG', 'EEG', 'counter'}}, ...
                                    'units', {{'uV', 'uV', ''}}));
end

function too_little_data_is_unknown_never_good()
  % what, seconds, rows of NaN, then each EEG row's verdict and reason
  cases = {
    'no samples',              0,    [],     {'unknown', 'no data';   'unknown', 'no data'}
    '10 samples',              0.04, [],     {'unknown', 'too short'; 'unknown', 'too short'}
    'half a second',           0.5,  [],     {'unknown', 'too short'; 'unknown', 'too short'}
    'a channel of NaN only',   4,    1,      {'unknown', 'no data';   'good', ''}
    'NaN throughout',          4,    [1, 2], {'unknown', 'no data';   'unknown', 'no data'}
    'one second: judged',      1,    [],     {'good', '';             'good', ''}
  };
  for k = 1:size(cases, 1)
    [what, seconds, nan_rows, expected] = cases{k, :};
    [q, text] = vx_signal_quality(eeg_block(seconds, nan_rows));
    expect_equal([q.verdicts', q.reasons'], expected, [what ': verdicts and reasons']);
    unknown = strcmp(q.verdicts, 'unknown');
    measures = [q.rms_uv; q.line_ratio; q.railed; q.flat_uv; q.drift_uv_per_s];
    expect_true(all(all(isnan(measures(:, unknown)))) && all(all(isfinite(measures(:, ~unknown)))), ...
                [what ': measures NaN exactly where nothing was judged']);
    lines = strsplit(strtrim(text), sprintf('\n'));
    expect_equal(numel(lines), 3, [what ': the table has a line per EEG channel']);
  end
end

function a_bids_dataset_marks_what_was_not_judged_na()
  % A recording of half a second: its EEG rows are n/a in channels.tsv,
  % with the check's reason, and the rows it does not check stay good.
  folder = tempname();
  cleanup = onCleanup(@() remove_folder(folder));
  vx_connect('TERN-3F1A');
  rec = vx_record(0.5, 'Progress', false);
  info = vx_save_bids(rec, folder, 'Subject', '01', 'Task', 'rest');
  lines = strsplit(strtrim(fileread(fullfile(info.folder, 'sub-01_task-rest_channels.tsv'))), sprintf('\n'));
  expect_equal(numel(lines), numel(rec.channels.labels) + 1, 'a row per channel');
  for c = 1:numel(rec.channels.labels)
    columns = strsplit(lines{c + 1}, sprintf('\t'));
    status = {'good', 'n/a'};
    if strcmp(rec.channels.kinds{c}, 'EEG')
      status = {'n/a', 'too short'};
    end
    expect_equal(columns(4:5), status, sprintf('channels.tsv of %s (%s)', columns{1}, rec.channels.kinds{c}));
  end
end

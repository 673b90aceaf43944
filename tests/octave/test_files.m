function tests = test_files()
% TEST_FILES  vx_save and vx_load: EDF+, BDF+ and MAT-files, round trip and refusals.
%   The files written here are read back with vx_load; tests/files/run_file_checks.sh
%   opens the same kind of files with MNE-Python and BioSig.
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'toolbox'));
  tests = {@each_format_round_trips, @header_holds_the_identification_and_utc_start, ...
           @ranges_and_steps_follow_the_data, @records_stay_small_at_every_rate, ...
           @bad_arguments_are_refused, @unreadable_files_are_refused};
end

function rec = small_recording()
  % Three EEG rows (electrode 1 disabled), accelerometer, gyroscope and the
  % counter at 1000 Hz. The stream lost its first 64000 samples and 37 in the
  % middle, so the counter passes 2^16 inside the recording, as it does
  % after about a minute at 1000 Hz.
  rate = 1000;
  sample = [64000:65999, 66037:67536];
  t = sample / rate;
  eeg = [150 * exp(-((t - 65.2) / 0.1) .^ 2) + 20 * sin(2 * pi * 10 * t); ...
         -180 + 0 * t; ...
         30 * sin(2 * pi * 7 * t) + 5 * sin(2 * pi * 50 * t)];
  motion = [0.01 * sin(t); -0.02 + 0 * t; 0.999 + 0.003 * cos(t); 2 * sin(t); -0.5 * cos(t); 0.1 + 0 * t];
  rec.data = [eeg; motion; sample];
  rec.time = t;
  rec.sample = sample;
  rec.rate = rate;
  rec.channels = struct('labels', {{'Fp1', 'AF3', 'O2', 'AccX', 'AccY', 'AccZ', 'GyroX', 'GyroY', 'GyroZ', 'Counter'}}, ...
                        'kinds', {[{'EEG', 'EEG', 'EEG'}, repmat({'accelerometer'}, 1, 3), ...
                                   repmat({'gyroscope'}, 1, 3), {'counter'}]}, ...
                        'units', {{'uV', 'uV', 'uV', 'g', 'g', 'g', 'deg/s', 'deg/s', 'deg/s', ''}}, ...
                        'electrodes', [0 2 31 NaN(1, 7)]);
  rec.annotations = struct('onset', [64.0004, 65.2, 66.5], 'sample', [64000, 65200, 66500], ...
                           'text', {{'eyes closed', 'blink – ä', 'eyes open'}});
  rec.start_time = 1741170896.375;  % 2025-03-05 10:34:56.375 UTC
  rec.device = struct('name', 'LYX-91E4', 'model', 'LYX', 'serial_number', 3131100902, 'firmware_version', '5.2.0');
  rec.drops = struct('chunks', 2, 'samples', 64037, 'discarded_at_stop', 0);
  rec.duration = 67.537;
end

function folder = scratch()
  folder = tempname();
  mkdir(folder);
end

function remove(folder)
  files = dir(folder);
  for f = files(~[files.isdir])'
    delete(fullfile(folder, f.name));
  end
  rmdir(folder);
end

function each_format_round_trips()
  rec = small_recording();
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  for format = {'edf', 'bdf', 'mat'}
    file = fullfile(folder, ['rec.' format{1}]);
    info = vx_save(rec, file);
    back = vx_load(file);
    what = @(s) sprintf('%s: %s', format{1}, s);
    if strcmp(format{1}, 'mat')
      expect_true(isequaln(back, rec), what('the struct as saved'));
      expect_equal(info.quantisation, zeros(1, 10), what('quantisation'));
      continue;
    end
    expect_equal(back.sample, rec.sample, what('sample positions, skipping the lost ones'));
    expect_equal(back.time, rec.sample / rec.rate, what('time'));
    expect_equal(back.rate, rec.rate, what('rate'));
    step = info.quantisation(:);
    error_steps = max(abs(back.data - rec.data), [], 2) ./ step;
    expect_true(all(error_steps <= 0.5 + 1e-6), what(sprintf('values within half a step (worst %.3g steps)', ...
                                                             max(error_steps))));
    expect_equal(back.data(end, :), rec.data(end, :), what('the counter, unwrapped past 2^16'));
    expect_equal(back.channels.labels, rec.channels.labels, what('labels'));
    expect_equal(back.channels.units, rec.channels.units, what('units'));
    expect_equal(back.channels.kinds, rec.channels.kinds, what('kinds'));
    expect_true(isequaln(back.channels.electrodes, rec.channels.electrodes), what('electrode numbers'));
    expect_equal(back.annotations.text, rec.annotations.text, what('annotation texts, lost-sample markers dropped'));
    expect_true(all(abs(back.annotations.onset - rec.annotations.onset) < 1 / rec.rate), what('onsets within a sample'));
    expect_equal(back.annotations.sample, rec.annotations.sample, what('annotation samples'));
    expect_equal(back.start_time, floor(rec.start_time), what('start, to the second'));
    expect_equal(back.drops.samples, 64037, what('lost samples'));
    expect_equal(back.device, rec.device, what('device'));
    % The filled positions are marked in the file itself for other readers.
    bytes = fileread(file);
    expect_true(~isempty(strfind(bytes, 'Samples lost: 64000 (64000 ms)')), what('leading gap marked'));
    expect_true(~isempty(strfind(bytes, 'Samples lost: 37 (37 ms)')), what('gap marked'));
  end
end

function header_holds_the_identification_and_utc_start()
  rec = small_recording();
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  cases = {'edf', ['0' blanks(7)], 'EDF+C'
           'bdf', [char(255) 'BIOSEMI'], 'BDF+C'};
  for k = 1:size(cases, 1)
    file = fullfile(folder, ['rec.' cases{k, 1}]);
    vx_save(rec, file, 'PatientId', 'P017', 'PatientName', 'Jane Doe', 'recordingid', 'S3', 'Technician', 'AB');
    fid = fopen(file, 'r');
    head = fread(fid, 256, 'uint8=>char')';
    fclose(fid);
    expect_equal(head(1:8), cases{k, 2}, [cases{k, 1} ' identification']);
    expect_equal(strtrim(head(9:88)), 'P017 X X Jane_Doe', [cases{k, 1} ' patient']);
    expect_equal(strtrim(head(89:168)), 'Startdate 05-MAR-2025 S3 AB LYX-91E4/LYX/3131100902/5.2.0', ...
                 [cases{k, 1} ' recording']);
    expect_equal(head(169:184), '05.03.2510.34.56', [cases{k, 1} ' start date and time, UTC']);
    expect_equal(strtrim(head(193:236)), cases{k, 3}, [cases{k, 1} ' continuous']);
    expect_equal(str2double(head(253:256)), 11, [cases{k, 1} ' signals: 10 and the annotations']);
  end
  unknown = rec;
  unknown.start_time = NaN;
  vx_save(unknown, fullfile(folder, 'unknown.edf'));
  back = vx_load(fullfile(folder, 'unknown.edf'));
  expect_true(isnan(back.start_time), 'an unknown start stays unknown');
end

function ranges_and_steps_follow_the_data()
  rec = small_recording();
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  % format, digital steps, counter modulus
  cases = {'edf', 65535, 2 ^ 16
           'bdf', 2 ^ 24 - 1, 2 ^ 24};
  for k = 1:size(cases, 1)
    info = vx_save(rec, fullfile(folder, ['rec.' cases{k, 1}]));
    what = @(s) sprintf('%s: %s', cases{k, 1}, s);
    signal = 1:9;
    low = min(min(rec.data(signal, :), [], 2)', 0);  % the filled positions are physical 0
    high = max(max(rec.data(signal, :), [], 2)', 0);
    span = max(high - low, 0.01);
    expect_true(all(info.physical_min(signal) < low & info.physical_max(signal) > high), ...
                what('every value inside its range'));
    expect_true(all(info.physical_max(signal) - info.physical_min(signal) < 1.03 * span + 2e-6), ...
                what('ranges no wider than the data with its margin'));
    expect_equal(info.quantisation(signal), (info.physical_max(signal) - info.physical_min(signal)) / cases{k, 2}, ...
                 what('step is range over the full digital width'));
    expect_equal([info.physical_min(10), info.physical_max(10), info.quantisation(10)], [0, cases{k, 3} - 1, 1], ...
                 what('counter stored modulo M, one count a step'));
    expect_equal(info.counter_modulus, cases{k, 3}, what('counter modulus'));
  end
  constant = rec;
  constant.data(:) = 0;
  info = vx_save(constant, fullfile(folder, 'flat.edf'));
  expect_true(all(info.physical_max(1:9) > info.physical_min(1:9)), 'a flat signal still has a range');
  back = vx_load(fullfile(folder, 'flat.edf'));
  expect_true(all(max(abs(back.data(1:9, :)), [], 2)' <= 0.5 * info.quantisation(1:9) * (1 + 1e-6)), ...
              'and reads back as 0 within half a step');
end

function records_stay_small_at_every_rate()
  % rate, channels, format, record duration: whole samples per record and,
  % where the rate allows, records within 61440 bytes.
  cases = {250, 10, 'edf', 1
           1000, 39, 'edf', 0.5
           1000, 39, 'bdf', 0.5
           16000, 39, 'edf', 0.04
           16000, 39, 'bdf', 0.025};
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  for k = 1:size(cases, 1)
    [rate, count] = cases{k, 1:2};
    rec = small_recording();
    n = round(0.3 * rate);
    rec.data = repmat(sin(1:n), count, 1);
    rec.sample = 0:n - 1;
    rec.time = rec.sample / rate;
    rec.rate = rate;
    rec.channels = struct('labels', {arrayfun(@(c) sprintf('E%d', c), 1:count, 'UniformOutput', false)}, ...
                          'kinds', {repmat({'EEG'}, 1, count)}, 'units', {repmat({'uV'}, 1, count)}, ...
                          'electrodes', 0:count - 1);
    rec.annotations = struct('onset', 0.1, 'sample', round(0.1 * rate), 'text', {{'mark'}});
    file = fullfile(folder, sprintf('r%d.%s', k, cases{k, 3}));
    info = vx_save(rec, file);
    expect_equal(info.record_duration, cases{k, 4}, sprintf('%d Hz x %d %s: record duration', rate, count, cases{k, 3}));
    back = vx_load(file);
    expect_equal(size(back.data), [count, n], sprintf('%d Hz x %d %s: read back whole', rate, count, cases{k, 3}));
    expect_equal(back.annotations.text, {'mark'}, sprintf('%d Hz x %d %s: annotation', rate, count, cases{k, 3}));
  end
end

function bad_arguments_are_refused()
  rec = small_recording();
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  file = fullfile(folder, 'rec.edf');
  id = 'vexora:mex:invalidArgument';
  nan_data = rec;
  nan_data.data(2, 5) = NaN;
  long_label = rec;
  long_label.channels.labels{1} = 'Fp1-referenced-to-Cz';
  bad_kind = rec;
  bad_kind.channels.kinds{4} = 'accel';
  few_units = rec;
  few_units.channels.units(end) = [];
  backwards = rec;
  backwards.sample([3 4]) = backwards.sample([4 3]);
  no_rate = rec;
  no_rate.rate = 0;
  too_early = rec;
  too_early.start_time = 0;
  empty = rec;
  empty.data = zeros(10, 0);
  empty.sample = zeros(1, 0);
  empty.time = zeros(1, 0);
  no_annotations = rmfield(rec, 'annotations');
  cases = {@() vx_save(rec), 'no file name'
           @() vx_save(rec, fullfile(folder, 'rec.txt')), 'unknown extension'
           @() vx_save(rec, 42), 'file name not a text'
           @() vx_save(rec, file, 'Patient', 'P1'), 'unknown option'
           @() vx_save(rec, file, 'PatientId'), 'option without a value'
           @() vx_save(rec, file, 'PatientId', 17), 'option value not a text'
           @() vx_save(rec, file, 'PatientName', ['Zo' char(235)]), 'identification not ASCII'
           @() vx_save(rec, file, 'Technician', repmat('x', 1, 80)), 'identification over 80 characters'
           @() vx_save(42, file), 'recording not a struct'
           @() vx_save(no_annotations, file), 'recording without annotations'
           @() vx_save(nan_data, file), 'NaN in the data'
           @() vx_save(long_label, file), 'label over 16 characters'
           @() vx_save(bad_kind, file), 'unknown kind'
           @() vx_save(few_units, file), 'a unit missing'
           @() vx_save(backwards, file), 'sample positions out of order'
           @() vx_save(no_rate, file), 'rate 0'
           @() vx_save(too_early, file), 'start before 1985'
           @() vx_save(empty, file), 'no samples for EDF+'
           @() vx_load(), 'vx_load without a file name'
           @() vx_load(fullfile(folder, 'rec.txt')), 'vx_load of an unknown extension'};
  for k = 1:size(cases, 1)
    try
      expect_error(cases{k, 1}, id);
    catch err
      error('expect:case', '%s: %s', cases{k, 2}, err.message);
    end
  end
  expect_true(exist(file, 'file') == 0, 'nothing written by a refused call');
  vx_save(empty, fullfile(folder, 'empty.mat'));
  expect_true(isequaln(vx_load(fullfile(folder, 'empty.mat')), empty), 'an empty recording still saves as .mat');
end

function unreadable_files_are_refused()
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  text = fullfile(folder, 'notes.edf');
  fid = fopen(text, 'w');
  fprintf(fid, '%s', repmat('not a recording ', 1, 40));
  fclose(fid);
  other = fullfile(folder, 'other.mat');
  x = 1;
  save(other, 'x', '-v7');
  rec = small_recording();
  cut = fullfile(folder, 'cut.bdf');
  vx_save(rec, cut);
  fid = fopen(cut, 'r');
  bytes = fread(fid, Inf, 'uint8=>uint8');
  fclose(fid);
  fid = fopen(cut, 'w');
  fwrite(fid, bytes(1:end - 5000), 'uint8');
  fclose(fid);
  cases = {fullfile(folder, 'missing.bdf'), 'vexora:mex:fileError'
           fullfile(folder, 'missing.mat'), 'vexora:mex:fileError'
           text, 'vexora:mex:fileFormat'
           other, 'vexora:mex:fileFormat'
           cut, 'vexora:mex:fileFormat'};
  for k = 1:size(cases, 1)
    try
      expect_error(@() vx_load(cases{k, 1}), cases{k, 2});
    catch err
      error('expect:case', '%s: %s', cases{k, 1}, err.message);
    end
  end
end

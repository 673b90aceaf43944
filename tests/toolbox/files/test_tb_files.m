function tests = test_tb_files()
% TEST_TB_FILES  vx_save, vx_load, vx_repair and the streaming writer: EDF+, BDF+ and MAT-files.
%   The files written here are read back with vx_load (one records from the
%   simulated headset); tests/files/run_file_checks.sh
%   opens the same kind of files with MNE-Python, BioSig and EDFlib. The
%   streaming writer's private functions are called from their folder.
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', '..', 'toolbox'));
  tests = {@each_format_round_trips, @header_holds_the_identification_and_utc_start, ...
           @ranges_are_fixed_and_what_they_cannot_hold_is_marked, @records_stay_small_at_every_rate, ...
           @bad_arguments_are_refused, @unreadable_files_are_refused, @a_failed_save_leaves_the_old_file, ...
           @the_writer_gives_the_same_file_whatever_the_pieces, @repair_keeps_every_complete_record, ...
           @repair_refuses_a_header_that_lies, @repair_mends_a_recording_cut_short, ...
           @a_burst_of_events_spills_into_the_records_after_it, @events_no_record_can_hold_go_to_the_sidecar, ...
           @the_writer_shortens_long_texts_and_counts_them, @many_events_cost_linear_time, ...
           @malformed_mat_and_set_contents_are_refused, @header_counts_are_held_against_the_file_size, ...
           @only_regular_files_are_read, @a_header_names_only_files_beside_it, ...
           @every_format_the_messages_name_round_trips, @a_failed_save_names_the_file_asked_for, ...
           @texts_are_read_in_the_encodings_other_programs_write, @an_undecodable_text_keeps_its_readable_part_and_warns, ...
           @repair_mends_a_file_with_a_latin1_unit, @a_set_holds_its_data_inside_or_in_its_fdt};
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
  remove_folder(folder);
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
    expect_true(~isempty(strfind(bytes, 'BAD lost samples: 64000 (64000 ms)')), what('leading gap marked'));
    expect_true(~isempty(strfind(bytes, 'BAD lost samples: 37 (37 ms)')), what('gap marked'));
    expect_true(isempty(back.gaps.onset) && isempty(back.clipped.onset), what('no gaps, nothing clipped'));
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
    expect_equal(str2double(head(185:192)), 256 * 12, [cases{k, 1} ' header bytes']);
    fid = fopen(file, 'r');
    fseek(fid, 256, 'bof');
    signals = fread(fid, [1, 256 * 11], 'uint8=>char');
    fclose(fid);
    labels = cellstr(reshape(signals(1:16 * 11), 16, 11)')';
    expect_equal(labels, {'EEG Fp1', 'EEG AF3', 'EEG O2', 'MISC AccX', 'MISC AccY', 'MISC AccZ', 'MISC GyroX', ...
                          'MISC GyroY', 'MISC GyroZ', 'MISC Counter', [upper(cases{k, 1}) ' Annotations']}, ...
                 [cases{k, 1} ' labels in the EDF+ "TYPE label" convention']);
    expect_equal(strtrim(signals(16 * 11 + 80 * 10 + (1:80))), '', [cases{k, 1} ' annotation transducer']);
  end
  unknown = rec;
  unknown.start_time = NaN;
  vx_save(unknown, fullfile(folder, 'unknown.edf'));
  back = vx_load(fullfile(folder, 'unknown.edf'));
  expect_true(isnan(back.start_time), 'an unknown start stays unknown');
end

function ranges_are_fixed_and_what_they_cannot_hold_is_marked()
  rec = small_recording();
  rec.channels.gains = [1 24 1 ones(1, 7)];
  rec.channels.full_scale = [187500 7812.5 187500 8 8 8 250 250 250 NaN];
  rec.data(1, 100:102) = [4000, -Inf, Inf];  % beyond EDF+'s EEG range, and infinite
  rec.data(5, 2000) = 9;                      % beyond the accelerometer's 8 g
  rec.data(2, 50) = NaN;
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  rec.data(3, 10) = 0;                        % a stored 0 of a symmetric row
  % format, physical max of rows 1 2 4 7 10 (symmetric), clipped per row,
  % digital max of the symmetric rows (their min its negative: digital 0 is
  % physical 0), the first clipped position of Fp1; the counter takes the
  % full digital width
  cases = {'edf', [3276.7, 7812.5, 8, 250, 65535], [3 0 0 0 1 0 0 0 0 0], 32767, 64099
           'bdf', [187500, 7812.5, 8, 250, 2 ^ 24 - 1], [2 0 0 0 1 0 0 0 0 0], 2 ^ 23 - 1, 64100};
  for k = 1:size(cases, 1)
    file = fullfile(folder, ['rec.' cases{k, 1}]);
    info = vx_save(rec, file);
    what = @(s) sprintf('%s: %s', cases{k, 1}, s);
    expect_equal(info.physical_max([1 2 4 7 10]), cases{k, 2}, what('ranges from kind, gain and full scale'));
    expect_equal(info.physical_min(1:9), -info.physical_max(1:9), what('symmetric about 0'));
    expect_equal(info.physical_min(10), 0, what('counter from 0'));
    top = cases{k, 4};
    expect_equal(info.digital_max, [repmat(top, 1, 9), top], what('digital maxima'));
    expect_equal(info.digital_min, [repmat(-top, 1, 9), -top - 1], what('digital minima'));
    expect_equal(info.quantisation, (info.physical_max - info.physical_min) ./ ...
                 [repmat(2 * top, 1, 9), 2 * top + 1], what('steps'));
    expect_equal(info.clipped_samples, cases{k, 3}, what('clipped values counted per row'));
    expect_equal(info.nan_samples, [0 1 0 0 0 0 0 0 0 0], what('NaN counted'));
    back = vx_load(file);
    at = @(row, position) back.data(row, back.sample == position);
    expect_true(abs(at(1, 64099) - min(4000, info.physical_max(1))) <= info.quantisation(1), ...
                what('4000 uV stored as the limit or as it is'));
    expect_true(abs(at(1, 64100) - info.physical_min(1)) <= info.quantisation(1) / 2 && ...
                abs(at(1, 64101) - info.physical_max(1)) <= info.quantisation(1) / 2, ...
                what('+-Inf clipped, not wrapped'));
    expect_equal(at(2, 64049), 0, what('NaN stored as 0, read back as 0'));
    expect_equal(at(3, rec.sample(10)), 0, what('0 read back as 0'));
    expect_true(abs(at(5, 65999) - 8) <= info.quantisation(5) / 2, what('9 g stored as 8 g'));
    texts = back.clipped.text;
    expect_equal(sort(texts), {'BAD NaN stored as 0: AF3', 'BAD clipped: AccY', 'BAD clipped: Fp1'}, ...
                 what('marks of the changed values, spans 1.9 s apart'));
    expect_equal(back.clipped.onset, [64049, cases{k, 5}, 65999] / 1000, what('the marks'' onsets'));
    expect_equal(back.annotations.text, rec.annotations.text, what('the marks are not among the annotations'));
  end
end

function records_stay_small_at_every_rate()
  % rate, channels, format, seconds, record duration, padding: whole samples
  % per record, records within 61440 bytes where the rate allows, no padding
  % where a whole number of records of at least 0.1 s fits the length.
  cases = {250, 10, 'edf', 0.3, 0.1, 0
           250, 10, 'edf', 2, 1, 0
           250, 10, 'edf', 2.004, 1, 249
           1000, 39, 'edf', 2, 0.5, 0
           1000, 39, 'bdf', 2.1, 0.1, 0
           1000, 39, 'bdf', 2.003, 0.5, 497
           16000, 39, 'edf', 0.3, 0.04, 320
           16000, 39, 'bdf', 0.3, 0.025, 0};
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  for k = 1:size(cases, 1)
    [rate, count] = cases{k, 1:2};
    rec = small_recording();
    n = round(cases{k, 4} * rate);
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
    what = sprintf('%d Hz x %d %s, %d samples', rate, count, cases{k, 3}, n);
    expect_equal([info.record_duration, info.padding_samples], [cases{k, 5:6}], [what ': record duration, padding']);
    listing = dir(file);
    expect_true((listing.bytes - 256 * (count + 2)) / info.records <= 61440, [what ': records within 61440 bytes']);
    back = vx_load(file);
    expect_equal(size(back.data), [count, n], [what ': read back whole']);
    expect_equal(back.annotations.text, {'mark'}, [what ': annotation']);
  end
end

function bad_arguments_are_refused()
  rec = small_recording();
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  file = fullfile(folder, 'rec.edf');
  id = 'vexora:mex:invalidArgument';
  long_label = rec;
  long_label.channels.labels{1} = 'Fp1-reference';  % 13 characters: "EEG " leaves 12
  long_motion = rec;
  long_motion.channels.labels{4} = 'Accel-X-axis';   % 12 characters: "MISC " leaves 11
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
           @() vx_save(long_label, file), 'EEG label over 12 characters'
           @() vx_save(long_motion, file), 'motion label over 11 characters'
           @() vx_save(rec, file, 'Overwrite', 'yes'), 'Overwrite not logical'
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
  expect_true(numel(dir(folder)) == 2, 'nothing written by a refused call, no temporary file left');
  twelve = rec;
  twelve.channels.labels{1} = 'Fp1-referenc';
  vx_save(twelve, file);
  back = vx_load(file);
  expect_equal(back.channels.labels{1}, 'Fp1-referenc', 'a 12-character EEG label is kept');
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
  short = fullfile(folder, 'short.edf');
  fid = fopen(short, 'w');
  fprintf(fid, '0       %s', blanks(200));
  fclose(fid);
  cases = {@vx_load, fullfile(folder, 'missing.bdf'), 'vexora:file:unreadable'
           @vx_load, fullfile(folder, 'missing.mat'), 'vexora:file:unreadable'
           @vx_repair, fullfile(folder, 'missing.edf'), 'vexora:file:unreadable'
           @vx_load, text, 'vexora:file:badFormat'
           @vx_repair, text, 'vexora:file:badFormat'
           @vx_load, short, 'vexora:file:badFormat'
           @vx_load, other, 'vexora:file:badFormat'
           @vx_repair, other, 'vexora:mex:invalidArgument'};
  for k = 1:size(cases, 1)
    try
      expect_error(@() cases{k, 1}(cases{k, 2}), cases{k, 3});
    catch err
      error('expect:case', '%s: %s', cases{k, 2}, err.message);
    end
  end
end

function a_failed_save_leaves_the_old_file()
  % A file size limit (ulimit -f) makes every write past it short; Octave's
  % save then returns without error, so only reading back catches it.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  small = small_recording();
  big = small;
  big.data = repmat(big.data, 4, 1);  % 40 rows: about 1 MB as EDF+
  big.channels = struct('labels', {arrayfun(@(c) sprintf('E%d', c), 1:40, 'UniformOutput', false)}, ...
                        'kinds', {repmat({'EEG'}, 1, 40)}, 'units', {repmat({'uV'}, 1, 40)}, 'electrodes', 1:40);
  big.data = big.data + randn(size(big.data));  % incompressible for the .mat file
  save(fullfile(folder, 'big.mat'), 'big');
  formats = {'edf', 'bdf', 'mat'};
  before = cell(1, 3);
  for k = 1:3
    file = fullfile(folder, ['old.' formats{k}]);
    vx_save(small, file);
    before{k} = read_bytes(file);
    expect_error(@() vx_save(big, file, 'Overwrite', false), 'vexora:file:exists');
    expect_equal(read_bytes(file), before{k}, [formats{k} ': a refused save touches nothing']);
  end
  if ispc() || ~exist('OCTAVE_VERSION', 'builtin')
    return;  % the size limit below is a POSIX shell's
  end
  toolbox = fullfile(fileparts(mfilename('fullpath')), '..', '..', '..', 'toolbox');
  code = sprintf(['addpath(''%s''); load(''%s''); ids = {}; for f = {''edf'', ''bdf'', ''mat''}, ' ...
                  'try, vx_save(big, fullfile(''%s'', [''old.'' f{1}]), ''Overwrite'', true); ids{end + 1} = ''none''; ' ...
                  'catch err, ids{end + 1} = err.identifier; fprintf(''said=%%s\\n'', err.message); end, end, ' ...
                  'fprintf(''ids=%%s\\n'', strjoin(ids, '',''));'], ...
                 toolbox, fullfile(folder, 'big.mat'), folder);
  [~, output] = system(sprintf('ulimit -f 300; "%s" --no-gui --norc --no-history --quiet --eval "%s" 2>&1', ...
                               fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), code));
  ids = regexp(output, 'ids=(\S+)', 'tokens', 'once');
  expect_true(~isempty(ids), ['the limited process reported: ' output]);
  expect_equal(ids{1}, 'vexora:file:writeFailed,vexora:file:writeFailed,vexora:file:writeFailed', ...
               'each save past the limit fails as a file error');
  said = regexp(output, 'said=([^\n]*)', 'tokens');
  expect_equal(numel(said), 3, 'each failure said why');
  for k = 1:min(3, numel(said))
    expect_names_the_file(said{k}{1}, fullfile(folder, ['old.' formats{k}]));
  end
  for k = 1:3
    expect_equal(read_bytes(fullfile(folder, ['old.' formats{k}])), before{k}, ...
                 [formats{k} ': the old file byte for byte']);
  end
  expect_true(isempty(dir(fullfile(folder, '.*.part'))), 'no temporary file left behind');
end

function expect_names_the_file(message, file)
  % A save's error names the file asked for, never the temporary file it
  % was writing, which is gone by the time the user reads the message.
  expect_true(~isempty(strfind(message, ['"' file '"'])) && isempty(strfind(message, '.part')), ...
              sprintf('the message names "%s" and no temporary file: %s', file, message));
end

function a_failed_save_names_the_file_asked_for()
  % A folder that is not there and, where a private mount namespace can be
  % made, a read-only one: every format's save fails as a file error naming
  % the file asked for.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  rec = small_recording();
  formats = {'edf', 'bdf', 'vhdr', 'set', 'mat'};
  named = formats;
  missing = fullfile(folder, 'not_there');
  for k = 1:numel(formats)
    try
      vx_save(rec, fullfile(missing, ['x.' formats{k}]));
      error('expect:noError', '%s: saved into a folder that is not there', formats{k});
    catch err
      expect_true(strncmp(err.identifier, 'vexora:file:', 12), [formats{k} ': a file error: ' err.identifier]);
      expect_names_the_file(err.message, fullfile(missing, ['x.' named{k}]));
    end
  end
  if ispc() || ~exist('OCTAVE_VERSION', 'builtin') || system('unshare -rm true') ~= 0
    return;   % the read-only folder below is a tmpfs in a private mount namespace
  end
  locked = fullfile(folder, 'read_only');
  mkdir(locked);
  save(fullfile(folder, 'rec.mat'), 'rec');
  script = fullfile(folder, 'save_each.m');
  lines = [{sprintf('addpath(''%s''); load(''%s'');', fileparts(which('vx_save')), fullfile(folder, 'rec.mat'))}, ...
           cellfun(@(f) sprintf(['try, vx_save(rec, ''%s''); disp(''saved''); ' ...
                                 'catch err, fprintf(''%%s|%%s\\n'', err.identifier, err.message); end'], ...
                                fullfile(locked, ['x.' f])), formats, 'UniformOutput', false)];
  write_text(script, sprintf('%s\n', lines{:}));
  [status, output] = system(sprintf(['unshare -rm sh -c ''mount -t tmpfs -o ro,size=64k tmpfs "%s" && ' ...
                                     '"%s" --no-gui --norc --no-history --quiet --no-window-system %s'' 2>&1'], ...
                                    locked, fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), script));
  said = strsplit(strtrim(output), sprintf('\n'));
  expect_true(status == 0 && numel(said) == numel(formats), sprintf('the saves ended (status %d): %s', status, output));
  for k = 1:numel(said)
    expect_true(strncmp(said{k}, 'vexora:file:', 12), [formats{k} ' in a read-only folder: ' said{k}]);
    expect_names_the_file(said{k}, fullfile(locked, ['x.' named{k}]));
  end
end

function bytes = read_bytes(file)
  fid = fopen(file, 'r');
  bytes = fread(fid, Inf, 'uint8=>uint8');
  fclose(fid);
end

function [plan, data] = stream_case(start)
  % Three rows at 250 Hz (records of 1 s with an unknown length) and 1000
  % positions: 0..599 with 40 lost, a gap of 150, then 750..999.
  channels = struct('labels', {{'Fp1', 'AccX', 'Counter'}}, 'kinds', {{'EEG', 'accelerometer', 'counter'}}, ...
                    'units', {{'uV', 'g', ''}}, 'electrodes', [1 NaN NaN]);
  plan = struct('format', 'EDF', 'rate', 250, 'channels', channels, 'start_time', start, 'device', [], ...
                'ids', struct('patient_id', '', 'patient_name', '', 'recording_id', '', 'technician', ''), ...
                'samples_hint', Inf, 'overwrite', false);
  sample = [0:299, 340:599, 750:999];
  data = [100 * sin(sample / 7); 0.5 * cos(sample / 50); sample];
  data = struct('values', data, 'sample', sample, 'before_gap', 560);
end

function info = stream_file(file, pieces)
  % Write the stream case with appends of the sizes in PIECES (repeated).
  [plan, d] = stream_case(NaN);
  w = edf_stream_open(file, plan);
  closer = onCleanup(@() edf_stream_close(w));
  edf_stream_annotate(w, 1.5, NaN, 'eyes closed');
  parts = {1:d.before_gap, d.before_gap + 1:numel(d.sample)};
  for p = 1:2
    at = parts{p}(1);
    k = 0;
    while at <= parts{p}(end)
      k = k + 1;
      span = at:min(parts{p}(end), at + pieces(mod(k - 1, numel(pieces)) + 1) - 1);
      edf_stream_append(w, d.values(:, span), d.sample(span));
      at = span(end) + 1;
    end
    if p == 1
      edf_stream_set_start(w, 1741170896.375);
      edf_stream_flush(w);
      header = read_bytes(file);
      expect_equal(str2double(char(header(237:244))'), 2, 'after a flush the header counts the records written');
      edf_stream_annotate(w, 0.2, 0.1, 'late: its record is written');
      edf_stream_gap(w, 150, 'BAD reconnect gap: 0.6 s');
    end
  end
  edf_stream_annotate(w, 3.9, NaN, 'after the last record');
  info = edf_stream_close(w);
  again = edf_stream_close(w);
  expect_true(isequal(again, info), 'a second close returns the same information');
end

function the_writer_gives_the_same_file_whatever_the_pieces()
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  unload = use_the_writer(folder);
  whole = fullfile(folder, 'whole.edf');
  info = stream_file(whole, Inf);
  reference = read_bytes(whole);
  expect_error(@() edf_stream_open(whole, stream_case(NaN)), 'vexora:file:exists');
  expect_equal(read_bytes(whole), reference, 'a refused open and a second close leave the file alone');
  pieces = {1, [7 333 1 64], 250, [249 2]};
  for k = 1:numel(pieces)
    file = fullfile(folder, sprintf('pieces%d.edf', k));
    stream_file(file, pieces{k});
    expect_equal(read_bytes(file), reference, sprintf('appends of %s: the same bytes', mat2str(pieces{k})));
  end
  expect_equal([info.records, info.lost_samples, info.gap_samples, info.padding_samples], [4 40 150 0], ...
               'records, lost, gap and padding');
  [~, d] = stream_case(NaN);
  rec = vx_load(whole);
  expect_equal(rec.sample, d.sample, 'positions: lost samples and the gap dropped again');
  expect_true(max(abs(rec.data(1, :) - d.values(1, :))) <= 0.05, 'EEG within half a step of 0.1 uV');
  expect_equal(rec.data(3, :), d.values(3, :), 'counter');
  expect_equal(rec.annotations.text, {'late: its record is written', 'eyes closed', 'after the last record'}, ...
               'every annotation, the late ones too');
  expect_equal(rec.annotations.onset, [0.2, 1.5, 3.9], 'onsets on the file''s clock');
  expect_equal({rec.gaps.samples, rec.gaps.text{1}}, {150, 'BAD reconnect gap: 0.6 s'}, 'the gap');
  expect_equal(rec.drops.samples, 40, 'lost samples');
  expect_equal(rec.start_time, 1741170896, 'a start set after opening');
end

function repair_keeps_every_complete_record()
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  unload = use_the_writer(folder);
  full = fullfile(folder, 'full.edf');
  stream_file(full, Inf);
  bytes = read_bytes(full);
  truth = vx_load(full);
  head = 256 * 5;
  record = (numel(bytes) - head) / 4;
  % case, header count, bytes kept after the header, complete records
  cases = {'whole', 4, 4 * record, 4
           'stale count at a record boundary', 2, 4 * record, 4
           'stale count and a partial record', 2, 3 * record + 100, 3
           'count right and one byte more', 3, 3 * record + 1, 3
           'never flushed, cut inside the first record', 0, record - 1, 0
           'never flushed, one record and a byte', 0, record + 1, 1
           'a count beyond the records', 4, 2 * record, 2
           'count -1 (unknown), cut inside a sample', -1, 2 * record + 3, 2
           'header only', 0, 0, 0};
  file = fullfile(folder, 'crashed.edf');
  for k = 1:size(cases, 1)
    [name, count, kept, complete] = cases{k, :};
    image = bytes(1:head + kept);
    image(237:244) = uint8(sprintf('%-8d', count));
    fid = fopen(file, 'w');
    fwrite(fid, image, 'uint8');
    fclose(fid);
    if complete > 0
      positions = truth.sample < complete * 250;
      if ~strcmp(name, 'whole')
        warning('error', 'vexora:file:incomplete');  %#ok<CTPCT>
        expect_error(@() vx_load(file), 'vexora:file:incomplete');
        warning('off', 'vexora:file:incomplete');
      end
      before = vx_load(file);
      warning('on', 'vexora:file:incomplete');
      expect_equal(before.data, truth.data(:, positions), [name ': vx_load reads every complete record']);
    end
    report = vx_repair(file);
    expect_equal([report.records_before, report.records_after, report.bytes_cut, report.changed], ...
                 [count, complete, kept - complete * record, count ~= complete || kept ~= complete * record], ...
                 [name ': report']);
    listing = dir(file);
    expect_equal(listing.bytes, head + complete * record, [name ': cut to its complete records']);
    expect_true(isempty(dir(fullfile(folder, '.*.part'))), [name ': no temporary file left']);
    if complete > 0
      lastwarn('');
      after = vx_load(file);
      [~, id] = lastwarn();
      expect_true(~strcmp(id, 'vexora:file:incomplete'), [name ': whole after repair']);
      expect_equal(after.sample, truth.sample(positions), [name ': every flushed sample kept']);
      expect_true(isequal(after.annotations, before.annotations), [name ': annotations kept']);
    end
  end
end

function image = with_field(image, name, signals, text)
  % IMAGE (a file's bytes) with header field NAME set to TEXT: a general
  % field, or the field of each of SIGNALS in a header of four signals.
  row = edf_header_row(name);
  at = row.offset;
  if strcmp(row.scope, 'signal')
    at = 256 + 4 * row.offset + (signals - 1) * row.width;
  end
  for k = 1:numel(at)
    image(at(k) + (1:row.width)) = uint8([text, blanks(row.width - numel(text))]);
  end
end

function repair_refuses_a_header_that_lies()
  % A crashed file (a stale count and a partial record) whose header lies
  % in one more field: repair cannot know where its records lie, so it
  % must leave every byte, and vx_load must not send the user to it.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  unload = use_the_writer(folder);
  full = fullfile(folder, 'full.edf');
  stream_file(full, Inf);   % three signals at 250 Hz and the annotations, 4 records of 1 s
  bytes = read_bytes(full);
  record = (numel(bytes) - 256 * 5) / 4;
  crashed = with_field(bytes(1:256 * 5 + 3 * record + 100), 'records', [], '2');
  % case, field, signals, its text, the field's name in the message
  cases = {'one signal at 1 a record', 'samples', 2, '1', 'samples per record'
           'one signal at 99999999 a record', 'samples', 2, '99999999', 'samples per record'
           'one signal at 2^31 a record', 'samples', 2, '2.15e+09', 'samples per record'
           'every signal at 99999999 a record', 'samples', 1:3, '99999999', 'samples per record'
           'annotations of 99999999 samples', 'samples', 4, '99999999', 'samples per record'
           'header bytes of three signals', 'header_bytes', [], '1024', 'number of header bytes'
           'three signals in a header of four', 'signals', [], '3', 'number of signals'
           'records of 0 s', 'record_duration', [], '0', 'record duration'
           'records of -1 s', 'record_duration', [], '-1', 'record duration'};
  file = fullfile(folder, 'lying.edf');
  for k = 1:size(cases, 1)
    [name, field, signals, text, title] = cases{k, :};
    image = with_field(crashed, field, signals, text);
    fid = fopen(file, 'w');
    fwrite(fid, image, 'uint8');
    fclose(fid);
    err = expect_error(@() vx_repair(file), 'vexora:file:badFormat');
    expect_true(~isempty(strfind(err.message, title)), sprintf('%s: the message names the %s ("%s")', name, ...
                                                               title, err.message));
    expect_equal(read_bytes(file), image, [name ': the file byte for byte']);
    expect_true(isempty(dir(fullfile(folder, '.*.part'))), [name ': no temporary file left']);
    warning('error', 'vexora:file:incomplete');  %#ok<CTPCT>
    message = '';
    try
      vx_load(file);
    catch err
      message = err.message;
      expect_true(any(strcmp(err.identifier, {'vexora:file:incomplete', 'vexora:file:badFormat'})), ...
                  [name ': vx_load warns or refuses']);
    end
    warning('on', 'vexora:file:incomplete');
    expect_true(~isempty(message), [name ': vx_load says the file is not whole']);
    expect_true(isempty(strfind(message, 'vx_repair')), sprintf('%s: vx_load does not offer vx_repair ("%s")', ...
                                                               name, message));
  end
end

function repair_mends_a_recording_cut_short()
  % A recording from the headset as a crash leaves it: its last record cut
  % in half and the header's count one record behind.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  file = fullfile(folder, 'session.bdf');
  vx_connect('TERN-3F1A');
  vx_record(2.2, 'Progress', false, 'File', file, 'Annotations', {0.5, 'eyes closed'; 2.1, 'eyes open'});
  vx_close();
  whole = vx_load(file);
  unload = use_the_writer(folder);
  [~, h, layout] = edf_read_header(file);
  kept = layout.records - 1;
  bytes = read_bytes(file);
  image = with_field(bytes(1:layout.header_bytes + kept * layout.record_bytes + floor(layout.record_bytes / 2)), ...
                     'records', [], sprintf('%d', kept - 1));
  fid = fopen(file, 'w');
  fwrite(fid, image, 'uint8');
  fclose(fid);
  warning('error', 'vexora:file:incomplete');  %#ok<CTPCT>
  err = expect_error(@() vx_load(file), 'vexora:file:incomplete');
  warning('on', 'vexora:file:incomplete');
  expect_true(~isempty(strfind(err.message, 'vx_repair')), 'vx_load offers vx_repair');
  report = vx_repair(file);
  expect_equal([report.records_before, report.records_after, report.bytes_cut, report.changed], ...
               [kept - 1, kept, floor(layout.record_bytes / 2), true], 'report');
  expect_equal(read_bytes(file), with_field(image(1:layout.header_bytes + kept * layout.record_bytes), 'records', ...
                                            [], sprintf('%d', kept)), 'the complete records as they were, counted');
  lastwarn('');
  back = vx_load(file);
  [~, id] = lastwarn();
  expect_true(~strcmp(id, 'vexora:file:incomplete'), 'whole after repair');
  positions = whole.sample < kept * h.samples(1);
  expect_equal(back.sample, whole.sample(positions), 'every sample of the complete records');
  expect_equal(back.data, whole.data(:, positions), 'their values');
  expect_true(isequal(back.annotations, whole.annotations), 'the annotations, which the first records hold');
end

function [plan, data, sample] = wide_case(seconds)
  % 39 rows at 1000 Hz (LYX's count), records of 0.5 s with an unknown length.
  count = 39;
  labels = arrayfun(@(c) sprintf('E%d', c), 1:count, 'UniformOutput', false);
  channels = struct('labels', {labels}, 'kinds', {repmat({'EEG'}, 1, count)}, 'units', {repmat({'uV'}, 1, count)}, ...
                    'electrodes', 1:count);
  plan = struct('format', 'BDF', 'rate', 1000, 'channels', channels, 'start_time', 1741170896, 'device', [], ...
                'ids', struct('patient_id', '', 'patient_name', '', 'recording_id', '', 'technician', ''), ...
                'samples_hint', Inf, 'overwrite', true);
  sample = 0:seconds * 1000 - 1;
  data = repmat(50 * sin(sample / 30), count, 1);
end

function [info, s] = record_events(file, plan, data, sample, onsets, texts)
  % Appends of 0.1 s, each after the events whose onset it reaches, as the
  % recorder gives them: every other block's in one call, the others' one
  % at a time.
  w = edf_stream_open(file, plan);
  closer = onCleanup(@() edf_stream_close(w));
  given = 0;
  for block = 1:ceil(numel(sample) / 100)
    span = (block - 1) * 100 + 1:min(numel(sample), block * 100);
    now = find(onsets < (sample(span(end)) + 1) / plan.rate & (1:numel(onsets)) > given);
    if mod(block, 2)
      edf_stream_annotate(w, onsets(now), NaN, texts(now));
    else
      for k = now
        edf_stream_annotate(w, onsets(k), NaN, texts{k});
      end
    end
    given = max([given, now]);
    edf_stream_append(w, data(:, span), sample(span));
  end
  edf_stream_annotate(w, onsets(given + 1:end), NaN, texts(given + 1:end));
  info = edf_stream_close(w);
  s = w('state');
end

function expect_events(file, onsets, texts, what)
  % Every event once, at its onset to the 0.1 us the file holds.
  back = vx_load(file);
  [got, order] = sort(back.annotations.text);
  [wanted, truth] = sort(texts);
  expect_equal(got, wanted, [what ': every event once']);
  expect_true(max(abs(back.annotations.onset(order) - onsets(truth))) < 1e-6, [what ': each at its onset']);
end

function a_burst_of_events_spills_into_the_records_after_it()
  % 3000 short markers within 15 s of a 50 s recording, 200 a second, ten
  % times the rate each record has room for: the records after the burst
  % take them, the file is as long as its samples, and a record costs what
  % it writes, not what waits.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  unload = use_the_writer(folder);
  [plan, data, sample] = wide_case(50);
  onsets = sort(mod((1:3000) * 0.6180339887, 1)) * 15 + 0.5;
  texts = arrayfun(@(k) sprintf('marker %d', k), 1:3000, 'UniformOutput', false);
  file = fullfile(folder, 'burst.bdf');
  began = tic;
  [info, s] = record_events(file, plan, data, sample, onsets, texts);
  expect_true(toc(began) < 30, sprintf('written in %.1f s, well within 30 s', toc(began)));
  expect_equal([info.records, info.padding_samples, info.events_elsewhere], [100, 0, 0], ...
               'records of the 50 s alone, no padding, nothing in a sidecar');
  listing = dir(file);
  expect_equal(listing.bytes, s.header_bytes + 100 * s.record_bytes, 'the file''s length');
  expect_true(exist(edf_sidecar(file), 'file') == 0, 'no sidecar');
  expect_events(file, onsets, texts, 'burst');
  % The burst did spill: a record long after it holds a marker of it.
  bytes = read_bytes(file);
  at = s.header_bytes + 60 * s.record_bytes + s.data_bytes;   % the record from 30 s
  stamps = regexp(char(bytes(at + 1:at + s.slot_bytes)'), ['\+([0-9.]+)' char(20) 'marker'], 'tokens');
  expect_true(~isempty(stamps) && str2double(stamps{1}{1}) < 15.5, 'the record from 30 s holds a marker of the burst');
end

function events_no_record_can_hold_go_to_the_sidecar()
  % 2 s at 250 Hz (records of 1 s), then 2000 events given at the end: the
  % room left in both records takes some, the sidecar the rest, and the
  % file says how many and where; vx_load gives all of them.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  unload = use_the_writer(folder);
  [plan, d] = stream_case(NaN);
  plan.overwrite = true;
  file = fullfile(folder, 'many.edf');
  onsets = 1.9 + (1:2000) * 1e-5;
  texts = arrayfun(@(k) sprintf('late event %d', k), 1:2000, 'UniformOutput', false);
  w = edf_stream_open(file, plan);
  edf_stream_append(w, d.values(:, 1:400), d.sample(1:400));
  edf_stream_annotate(w, onsets, NaN, texts);
  info = edf_stream_close(w);
  s = w('state');
  sidecar = edf_sidecar(file);
  expect_equal(info.sidecar, sidecar, 'the sidecar''s name: the file''s with .events.tsv');
  expect_true(info.events_elsewhere > 1000 && info.events_elsewhere < 2000, ...
              sprintf('most in the sidecar (%d), the rest in the file', info.events_elsewhere));
  expect_true(info.padding_samples < s.per_record, 'less than a record of padding');
  listing = dir(file);
  expect_equal(listing.bytes, s.header_bytes + info.records * s.record_bytes, 'the file''s length');
  mark = sprintf('Events elsewhere: %d in this file''s .events.tsv sidecar', info.events_elsewhere);
  expect_true(~isempty(strfind(char(read_bytes(file)'), mark)), ['the file carries "' mark '"']);
  expect_events(file, onsets, texts, 'the file and its sidecar');
  moved = fullfile(folder, 'away.tsv');
  movefile(sidecar, moved);
  warning('error', 'vexora:file:sidecarMissing');  %#ok<CTPCT>
  expect_error(@() vx_load(file), 'vexora:file:sidecarMissing');
  warning('off', 'vexora:file:sidecarMissing');
  back = vx_load(file);
  warning('on', 'vexora:file:sidecarMissing');
  expect_equal(numel(back.annotations.text), 2000 - info.events_elsewhere, 'and the events the file holds');
  movefile(moved, sidecar);
  w = edf_stream_open(file, plan);
  edf_stream_close(w);
  expect_true(exist(sidecar, 'file') == 0, 'a file written over it takes its sidecar away');
end

function the_writer_shortens_long_texts_and_counts_them()
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  unload = use_the_writer(folder);
  [plan, d] = stream_case(NaN);
  % text, what it must be in the file
  long = repmat('abcdefghij', 1, 30);
  umlauts = repmat('ä', 1, 200);   % 400 bytes: cut between characters, not inside one
  cases = {'short', 'short'
           long, [long(1:253) '...']
           umlauts, [repmat('ä', 1, 126) '...']
           repmat('x', 1, 256), repmat('x', 1, 256)};
  file = fullfile(folder, 'texts.edf');
  w = edf_stream_open(file, plan);
  lastwarn('');
  edf_stream_annotate(w, [0.5 1.5 2.5], [NaN 0.25 NaN], cases(1:3, 1)');
  edf_stream_annotate(w, 3.5, NaN, cases{4, 1});
  edf_stream_append(w, d.values, d.sample);
  info = edf_stream_close(w);
  expect_equal(lastwarn(), '', 'the writer warns never');
  expect_equal(info.shortened_texts, 2, 'two texts shortened, counted');
  back = vx_load(file);
  expect_equal(back.annotations.text, cases(:, 2)', 'shortened at a character''s edge, marked ...');
  expect_equal([edf_text_fit(), numel(unicode2native(back.annotations.text{3}, 'UTF-8'))], [256, 255], ...
               'the limit and the bytes of the cut text');
  [fitted, cut] = edf_text_fit(cases(:, 1)');
  expect_equal({fitted, cut}, {cases(:, 2)', [false true true false]}, 'edf_text_fit as the writer applies it');
end

function many_events_cost_linear_time()
  % Each save and load of many events well within a limit that a cost per
  % event growing with their number exceeds (16000 annotations to EDF+
  % took 69 s, a BrainVision file of 20000 markers 15.6 s to load).
  rec = small_recording();
  rec.annotations = struct('onset', [], 'sample', [], 'text', {{}});
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  % format, events, seconds allowed for the save and for the load
  cases = {'edf', 16000, 5
           'bdf', 16000, 5
           'vhdr', 20000, 5
           'set', 20000, 5
           'mat', 20000, 5};
  for k = 1:size(cases, 1)
    [format, n, limit] = cases{k, :};
    notes = rec;
    onsets = 64 + 3.5 * (0:n - 1) / n;
    notes.annotations = struct('onset', onsets, 'sample', round(onsets * 1000), ...
                               'text', {arrayfun(@(j) sprintf('e%d', j), 1:n, 'UniformOutput', false)});
    file = fullfile(folder, ['many.' format]);
    began = tic;
    vx_save(notes, file);
    saved = toc(began);
    began = tic;
    back = vx_load(file);
    loaded = toc(began);
    what = sprintf('%s, %d events', format, n);
    expect_true(saved < limit && loaded < limit, sprintf('%s: saved in %.2f s, loaded in %.2f s (limit %g s)', ...
                                                       what, saved, loaded, limit));
    expect_equal(back.annotations.text, notes.annotations.text, [what ': every text, in order']);
    expect_equal(back.annotations.sample, notes.annotations.sample, [what ': on its sample']);
  end
end

function malformed_mat_and_set_contents_are_refused()
  % Each case: the format, what is changed (a function of the good
  % content) and the field the refusal must name.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  rec = small_recording();
  vx_save(rec, fullfile(folder, 'good.set'));
  stored = load('-mat', fullfile(folder, 'good.set'));
  good_set = stored.EEG;
  no_latency = good_set;
  no_latency.event = rmfield(no_latency.event, 'latency');
  empty_latency = good_set;
  empty_latency.event(2).latency = [];
  negative_boundary = good_set;
  negative_boundary.event(1).duration = -5;   % small_recording's first event: the boundary of its first 64000 positions
  cases = {
    'mat', @(r) 5, 'RECORDING'
    'mat', @(r) 'x', 'RECORDING'
    'mat', @(r) [], 'RECORDING'
    'mat', @(r) [r, r], 'RECORDING'
    'mat', @(r) rmfield(r, 'sample'), '"sample"'
    'mat', @(r) rmfield(r, 'start_time'), '"start_time"'
    'mat', @(r) setfield(r, 'rate', NaN), 'recording.rate'
    'mat', @(r) setfield(r, 'rate', 0), 'recording.rate'
    'mat', @(r) setfield(r, 'rate', -1), 'recording.rate'
    'mat', @(r) setfield(r, 'rate', 'x'), 'recording.rate'
    'mat', @(r) setfield(r, 'rate', []), 'recording.rate'
    'mat', @(r) setfield(r, 'data', ones(2, 2, 2)), 'recording.data'
    'mat', @(r) setfield(r, 'sample', r.sample(2:end)), 'recording.sample'
    'mat', @(r) setfield(r, 'sample', -r.sample), 'recording.sample'
    'mat', @(r) setfield(r, 'time', r.time(2:end)), 'recording.time'
    'mat', @(r) setfield(r, 'start_time', Inf), 'recording.start_time'
    'mat', @(r) setfield(r, 'start_time', 'x'), 'recording.start_time'
    'mat', @(r) setfield(r, 'channels', 5), 'recording.channels'
    'mat', @(r) setfield(r, 'channels', setfield(r.channels, 'labels', r.channels.labels(2:end))), ...
           'recording.channels.labels'
    'mat', @(r) setfield(r, 'channels', setfield(r.channels, 'electrodes', 1)), 'recording.channels.electrodes'
    'mat', @(r) setfield(r, 'annotations', 'x'), 'recording.annotations'
    'mat', @(r) setfield(r, 'annotations', setfield(r.annotations, 'text', {'one'})), 'recording.annotations.text'
    'mat', @(r) setfield(r, 'device', 7), 'recording.device'
    'mat', @(r) setfield(r, 'duration', 'x'), 'recording.duration'
    'set', @(e) [e, e], 'EEG'
    'set', @(e) rmfield(e, 'srate'), 'srate'
    'set', @(e) setfield(e, 'srate', []), 'EEG.srate'
    'set', @(e) setfield(e, 'srate', NaN), 'EEG.srate'
    'set', @(e) setfield(e, 'srate', 'x'), 'EEG.srate'
    'set', @(e) setfield(e, 'nbchan', 'x'), 'EEG.nbchan'
    'set', @(e) setfield(e, 'pnts', -1), 'EEG.pnts'
    'set', @(e) setfield(e, 'data', e.data(:, 2:end)), 'EEG.data'
    'set', @(e) setfield(e, 'chanlocs', e.chanlocs(2:end)), 'EEG.chanlocs'
    'set', @(e) setfield(e, 'event', 5), 'EEG.event'
    'set', @(e) no_latency, 'EEG.event'
    'set', @(e) empty_latency, 'EEG.event.latency'
    'set', @(e) negative_boundary, 'boundary event'
    'set', @(e) setfield(e, 'etc', 'x'), 'EEG.etc'
    'set', @(e) setfield(e, 'etc', struct('vx', 5)), 'EEG.etc.vx'
    'set', @(e) setfield(e, 'etc', setfield(e.etc, 'vx', setfield(e.etc.vx, 'kinds', {'EEG'}))), ...
           'recording.channels.kinds'
    'set', @(e) setfield(e, 'etc', setfield(e.etc, 'vx', setfield(e.etc.vx, 'start_time', 'x'))), ...
           'recording.start_time'
  };
  for k = 1:size(cases, 1)
    file = fullfile(folder, sprintf('case%d.%s', k, cases{k, 1}));
    if strcmp(cases{k, 1}, 'mat')
      recording = cases{k, 2}(rec);
      save(file, 'recording', '-v7');
    else
      EEG = cases{k, 2}(good_set);
      save(file, 'EEG', '-mat', '-v7');
    end
    what = sprintf('case %d (%s, %s)', k, cases{k, 1}, cases{k, 3});
    err = expect_error(@() vx_load(file), 'vexora:file:badFormat');
    expect_true(~isempty(strfind(err.message, cases{k, 3})), sprintf('%s named in "%s"', what, err.message));
  end
end

function header_counts_are_held_against_the_file_size()
  % Counts no file of this size could hold are refused before memory is
  % asked for them (today's reader ends in Octave:bad-alloc).
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  write_text(fullfile(folder, 'huge.vhdr'), sprintf(['Brain Vision Data Exchange Header File Version 1.0\n' ...
             '[Common Infos]\nDataFile=huge.eeg\nDataFormat=BINARY\nDataOrientation=MULTIPLEXED\n' ...
             'NumberOfChannels=1000000000\nSamplingInterval=1000\n[Binary Infos]\nBinaryFormat=IEEE_FLOAT_32\n' ...
             '[Channel Infos]\nCh1=Fp1,,1,uV\n']));
  write_text(fullfile(folder, 'huge.eeg'), repmat('x', 1, 12));
  EEG = struct('data', 'huge.fdt', 'nbchan', 1e9, 'pnts', 1e9, 'trials', 1, 'srate', 1000, ...
               'chanlocs', struct('labels', {}));
  save(fullfile(folder, 'huge.set'), 'EEG', '-mat', '-v7');
  write_text(fullfile(folder, 'huge.fdt'), repmat('x', 1, 12));
  for name = {'huge.vhdr', 'huge.set'}
    err = expect_error(@() vx_load(fullfile(folder, name{1})), 'vexora:file:badFormat');
    expect_true(isempty(strfind(err.message, 'out of memory')), sprintf('%s: %s', name{1}, err.message));
  end
end

function only_regular_files_are_read()
  % A FIFO named as a recording or as its data file, and a link to
  % /dev/zero, are refused. The loads run in a process of their own under
  % timeout and a memory limit, so a reader that would wait or read for
  % ever fails this test rather than hanging it.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  for name = {'pipe.edf', 'pipe.vhdr', 'pipe.eeg'}
    [status, output] = system(sprintf('mkfifo "%s"', fullfile(folder, name{1})));
    expect_true(status == 0, sprintf('mkfifo %s: %s', name{1}, output));
  end
  [status, output] = system(sprintf('ln -s /dev/zero "%s"', fullfile(folder, 'zero.bdf')));
  expect_true(status == 0, sprintf('ln -s: %s', output));
  write_text(fullfile(folder, 'data_pipe.vhdr'), sprintf(['[Common Infos]\nDataFile=pipe.eeg\n' ...
             'NumberOfChannels=1\nSamplingInterval=1000\n[Channel Infos]\nCh1=Fp1,,1,uV\n']));
  files = {'pipe.edf', 'pipe.vhdr', 'zero.bdf', 'data_pipe.vhdr'};
  script = fullfile(folder, 'load_each.m');
  lines = [{sprintf('addpath(''%s'');', fileparts(which('vx_load')))}, ...
           cellfun(@(f) sprintf(['try, vx_load(''%s''); disp(''loaded''); ' ...
                                 'catch err, disp(err.identifier); end'], fullfile(folder, f)), files, ...
                   'UniformOutput', false)];
  write_text(script, sprintf('%s\n', lines{:}));
  command = sprintf(['ulimit -v 4000000; timeout -s KILL 20 "%s" --no-gui --norc --no-history --quiet ' ...
                     '--no-window-system --eval "run(''%s'')"'], fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), script);
  [status, output] = system(command);
  expect_true(status == 0, sprintf('the loads ended (status %d): %s', status, output));
  said = regexp(strtrim(output), '\s+', 'split');
  expect_equal(said, repmat({'vexora:file:unreadable'}, 1, numel(files)), 'each refused as unreadable');
end

function a_header_names_only_files_beside_it()
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  inner = fullfile(folder, 'inner');
  mkdir(inner);
  write_text(fullfile(folder, 'outside.eeg'), char(zeros(1, 4)));
  body = ['[Common Infos]\nDataFile=%s\nMarkerFile=%s\nNumberOfChannels=1\nSamplingInterval=1000\n' ...
          '[Channel Infos]\nCh1=Fp1,,1,uV\n'];
  write_text(fullfile(inner, 'ok.eeg'), char(zeros(1, 4)));
  cases = {'../outside.eeg', '', 'DataFile'
           fullfile(folder, 'outside.eeg'), '', 'DataFile'
           'ok.eeg', '../outside.vmrk', 'MarkerFile'};
  for k = 1:size(cases, 1)
    file = fullfile(inner, sprintf('case%d.vhdr', k));
    write_text(file, sprintf(body, cases{k, 1}, cases{k, 2}));
    err = expect_error(@() vx_load(file), 'vexora:file:badFormat');
    expect_true(~isempty(strfind(err.message, cases{k, 3})), sprintf('%s named in "%s"', cases{k, 3}, err.message));
  end
end

function endings = endings_named(call)
  % The endings a refusal of an unknown ending lists ("... end in .a, .b or .c").
  try
    call();
    error('test:noError', 'an unknown ending was accepted');
  catch err
    expect_equal(err.identifier, 'vexora:mex:invalidArgument', 'an unknown ending is a misuse');
  end
  endings = regexp(err.message, '\.[a-z0-9]+(?=[ ,])', 'match');
end

function every_format_the_messages_name_round_trips()
  % The messages are built from the one table of formats, so every ending
  % they name must be one the toolbox writes and reads back.
  rec = small_recording();
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  saved = endings_named(@() vx_save(rec, fullfile(folder, 'rec.xyz')));
  expect_equal(endings_named(@() vx_load(fullfile(folder, 'rec.xyz'))), saved, 'vx_load takes what vx_save writes');
  expect_true(numel(saved) >= 5, sprintf('the formats named: %s', strjoin(saved, ' ')));
  for k = 1:numel(saved)
    file = fullfile(folder, ['rec' saved{k}]);
    vx_save(rec, file);
    back = vx_load(file);
    expect_equal(back.sample, rec.sample, [saved{k} ': sample positions']);
    expect_equal(back.channels.labels, rec.channels.labels, [saved{k} ': labels']);
  end
  live = endings_named(@() vx_repair(fullfile(folder, 'rec.xyz')));
  expect_true(~isempty(live) && all(ismember(live, saved)), 'vx_repair mends formats vx_save writes');
  vx_connect('LYX-91E4');
  try
    vx_record(1, 'File', fullfile(folder, 'rec.xyz'), 'Progress', false);
    error('test:noError', 'vx_record took an unknown ending');
  catch err
    expect_equal(err.identifier, 'vexora:mex:invalidArgument', 'vx_record refuses an unknown ending');
  end
  expect_equal(regexp(err.message, '\.[a-z0-9]+(?=[ ,])', 'match'), live, ...
               'vx_record writes as it records what vx_repair mends');
end

function rec = tiny_recording()
  % Three EEG rows at 100 Hz for 2 s, one annotation of ten ASCII bytes, so
  % a fixture can put other bytes in its place.
  t = (0:199) / 100;
  rec.data = [20 * sin(2 * pi * 5 * t); -15 + 0 * t; 7 * cos(2 * pi * 3 * t)];
  rec.time = t;
  rec.sample = 0:199;
  rec.rate = 100;
  rec.channels = struct('labels', {{'Fp1', 'Fp2', 'Cz'}}, 'kinds', {{'EEG', 'EEG', 'EEG'}}, ...
                        'units', {{'uV', 'uV', 'uV'}}, 'electrodes', NaN(1, 3));
  rec.annotations = struct('onset', 0.5, 'sample', 50, 'text', {{'marker one'}});
  rec.start_time = 1741170896;
  rec.device = struct('name', '', 'model', '', 'serial_number', NaN, 'firmware_version', '');
  rec.drops = struct('chunks', 0, 'samples', 0, 'discarded_at_stop', 0);
  rec.duration = 2;
end

function file = edf_fixture(folder, name, field, signals, value, note)
  % The tiny recording saved as NAME (.edf or .bdf), then header field
  % FIELD of SIGNALS set to the bytes VALUE (none: FIELD empty) and the
  % annotation's ten bytes replaced by NOTE (none: empty), as another
  % program would have written them.
  file = fullfile(folder, name);
  vx_save(tiny_recording(), file);
  image = read_bytes(file)';
  if ~isempty(field)
    unload = use_the_writer(folder);   % the header's layout
    image = with_field(image, field, signals, char(value));
  end
  if ~isempty(note)
    at = strfind(char(image), 'marker one');
    image(at(1) - 1 + (1:10)) = uint8(note);
  end
  fid = fopen(file, 'w');
  fwrite(fid, image, 'uint8');
  fclose(fid);
end

function file = bv_fixture(folder, name, encode, codepage, unit, label, marker)
  % A two-channel BrainVision recording NAME.vhdr with NAME.vmrk and
  % NAME.eeg, its header and marker texts written by ENCODE (a function of
  % a text, giving its bytes) after the line CODEPAGE ('' for none).
  lines = sprintf('\r\n');
  head = ['Brain Vision Data Exchange Header File Version 1.0' lines '[Common Infos]' lines codepage ...
          'DataFile=' name '.eeg' lines 'MarkerFile=' name '.vmrk' lines 'DataFormat=BINARY' lines ...
          'DataOrientation=MULTIPLEXED' lines 'NumberOfChannels=2' lines 'SamplingInterval=1000' lines ...
          '[Binary Infos]' lines 'BinaryFormat=IEEE_FLOAT_32' lines '[Channel Infos]' lines ...
          'Ch1=Fp1,,1,' unit lines 'Ch2=' label ',,0.5,' unit lines];
  marks = ['Brain Vision Data Exchange Marker File, Version 1.0' lines '[Common Infos]' lines codepage ...
           'DataFile=' name '.eeg' lines '[Marker Infos]' lines 'Mk1=New Segment,,1,1,0,20250305103456000000' ...
           lines 'Mk2=Comment,' marker ',3,1,0' lines];
  file = fullfile(folder, [name '.vhdr']);
  write_bytes(file, encode(head));
  write_bytes(fullfile(folder, [name '.vmrk']), encode(marks));
  fid = fopen(fullfile(folder, [name '.eeg']), 'w');
  fwrite(fid, single([1 2 3 4; 10 20 30 40]), 'float32');
  fclose(fid);
end

function write_bytes(file, bytes)
  fid = fopen(file, 'w');
  fwrite(fid, uint8(bytes), 'uint8');
  fclose(fid);
end

function texts_are_read_in_the_encodings_other_programs_write()
  % Hostile fixtures as other programs write them: EDF header fields and
  % TAL texts in Latin-1 or Windows-1252 where EDF+ asks for ASCII and
  % UTF-8, the Greek mu for micro; BrainVision headers in ANSI (declared
  % or not), UTF-8 with a byte-order mark and UTF-16 with one. Each loads
  % with its texts as written, its units as microvolts and no warning.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  utf8 = @(b) native2unicode(uint8(b), 'UTF-8');
  latin1_uv = [181 86];
  plain = {'Fp1', 'Fp2', 'Cz'};
  % the file, its labels, its annotation texts
  edf = {edf_fixture(folder, 'latin1_unit.edf', 'unit', 1:3, latin1_uv, ''), plain, {'marker one'}
         edf_fixture(folder, 'mu_unit.bdf', 'unit', 1:3, [206 188 86], ''), plain, {'marker one'}
         edf_fixture(folder, 'utf8_unit.edf', 'unit', 2, [194 181 86], ''), plain, {'marker one'}
         edf_fixture(folder, 'latin1_label.edf', 'label', 2, [double('EEG F') 246 double('p2')], ''), ...
             {'Fp1', utf8([70 195 182 112 50]), 'Cz'}, {'marker one'}
         edf_fixture(folder, 'cp1252_label.bdf', 'label', 3, [double('EEG Cz') 150 double('A1')], ''), ...
             {'Fp1', 'Fp2', utf8([67 122 226 128 147 65 49])}, {'marker one'}
         edf_fixture(folder, 'latin1_tal.edf', '', [], [], [double('caf') 233 32 181 double('V ok')]), ...
             plain, {utf8([99 97 102 195 169 32 194 181 86 32 111 107])}};
  % Every BrainVision fixture holds the same texts: "Föp2", "µV" (micro
  % sign, or Greek mu in UTF-16) and the marker "Augäpfel – 1".
  label = utf8([70 195 182 112 50]);
  marker = utf8([65 117 103 195 164 112 102 101 108 32 226 128 147 32 49]);
  micro = utf8([194 181 86]);
  mu = utf8([206 188 86]);
  ansi = @(text) unicode2native(text, 'windows-1252');
  with_bom = @(bom, name) @(text) [bom, double(unicode2native(text, name))];
  bv = {bv_fixture(folder, 'ansi', ansi, sprintf('Codepage=ANSI\r\n'), micro, label, marker)
        bv_fixture(folder, 'no_codepage', ansi, '', micro, label, marker)
        bv_fixture(folder, 'utf8_bom', with_bom([239 187 191], 'UTF-8'), sprintf('Codepage=UTF-8\r\n'), micro, ...
                   label, marker)
        bv_fixture(folder, 'utf16le', with_bom([255 254], 'UTF-16LE'), sprintf('Codepage=UTF-8\r\n'), mu, ...
                   label, marker)
        bv_fixture(folder, 'utf16be', with_bom([254 255], 'UTF-16BE'), '', mu, label, marker)};
  bv(:, 2) = {{'Fp1', label}};
  bv(:, 3) = {{marker}};
  cases = [edf; bv];
  for k = 1:size(cases, 1)
    [~, name, ext] = fileparts(cases{k, 1});
    what = @(s) sprintf('%s%s: %s', name, ext, s);
    lastwarn('');
    try
      back = vx_load(cases{k, 1});
    catch err
      error('expect:case', '%s', what(sprintf('vx_load failed: %s (%s)', err.message, err.identifier)));
    end
    [~, id] = lastwarn();
    expect_equal(id, '', what('no warning'));
    expect_equal(back.channels.labels, cases{k, 2}, what('labels'));
    count = numel(cases{k, 2});
    expect_equal(back.channels.units, repmat({'uV'}, 1, count), what('units: microvolts'));
    expect_equal(back.channels.kinds, repmat({'EEG'}, 1, count), what('kinds'));
    expect_equal(back.annotations.text, cases{k, 3}, what('annotation texts'));
  end
  back = vx_load(bv{1, 1});
  expect_equal(back.data, [1 2 3 4; 5 10 15 20], 'ANSI BrainVision: the samples, scaled by each resolution');
  expect_equal(back.annotations.sample, 2, 'ANSI BrainVision: the marker on its sample');
end

function an_undecodable_text_keeps_its_readable_part_and_warns()
  % Bytes that no encoding the file may be in explains: a byte that is not
  % UTF-8 in a marker file that says it is, a lone surrogate in UTF-16, a
  % TAL text mixing UTF-8 with such a byte. The text keeps what could be
  % decoded, and one warning names the file and counts such texts.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  utf8 = @(b) native2unicode(uint8(b), 'UTF-8');
  micro = utf8([194 181 86]);
  % '#' stands for the byte 0xFF in UTF-8, for a lone high surrogate in UTF-16
  broken = @(text) with_hash(double(unicode2native(text, 'UTF-8')), 1, 255);
  lone = @(text) with_hash([255 254, double(unicode2native(text, 'UTF-16LE'))], 2, [0 216]);
  % the file, the file the warning names, the texts read, the count the warning gives
  cases = {bv_fixture(folder, 'declared', broken, sprintf('Codepage=UTF-8\r\n'), micro, 'Fp2', 'ok#rest'), ...
               'declared.vmrk', {'okrest'}, '1 texts'
           bv_fixture(folder, 'both', broken, sprintf('Codepage=UTF-8\r\n'), micro, 'Fp#2', 'a#b'), ...
               'both.vmrk', {'ab'}, '1 texts'
           bv_fixture(folder, 'surrogate', lone, '', micro, 'Fp2', 'half #here'), ...
               'surrogate.vmrk', {'half here'}, '1 texts'
           edf_fixture(folder, 'mixed.edf', '', [], [], [195 164 double(' bad') 255 double('end')]), ...
               'mixed.edf', {utf8([195 164 32 98 97 100 101 110 100])}, '0 header fields and 1 annotation texts'};
  for k = 1:size(cases, 1)
    lastwarn('');
    back = vx_load(cases{k, 1});
    [message, id] = lastwarn();
    what = @(s) sprintf('%s: %s', cases{k, 2}, s);
    expect_equal(id, 'vexora:file:badText', what('warned'));
    expect_true(~isempty(strfind(message, [filesep cases{k, 2} '"'])) && ~isempty(strfind(message, cases{k, 4})), ...
                what(sprintf('the warning names the file and counts its texts: "%s"', message)));
    expect_equal(back.annotations.text, cases{k, 3}, what('the readable part kept'));
  end
  back = vx_load(cases{2, 1});
  expect_equal(back.channels.labels, {'Fp1', 'Fp2'}, 'a label keeps its readable part too');
  warning('error', 'vexora:file:badText');  %#ok<CTPCT>
  err = expect_error(@() vx_load(cases{2, 1}), 'vexora:file:badText');
  warning('on', 'vexora:file:badText');
  expect_true(~isempty(strfind(err.message, [filesep 'both.vhdr"'])), ['the header''s own warning: ' err.message]);
end

function bytes = with_hash(bytes, width, code)
  % BYTES with each '#' (a code unit of WIDTH bytes, little-endian) made CODE.
  at = find(bytes == double('#'));
  if width == 2
    at = at(mod(at, 2) == 1 & bytes(min(at + 1, end)) == 0);
  end
  for k = at
    bytes(k:k + width - 1) = code;
  end
end

function repair_mends_a_file_with_a_latin1_unit()
  % A crashed file (header count -1, half a record after the last) whose
  % units another program wrote in Latin-1: vx_repair mends it and leaves
  % every other header byte as it was.
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  file = edf_fixture(folder, 'crashed.edf', 'unit', 1:3, [181 86], '');
  whole = read_bytes(file)';
  unload = use_the_writer(folder);
  [~, ~, layout] = edf_read_header(file);
  crashed = [with_field(whole, 'records', [], '-1'), whole(end - layout.record_bytes + 1:end - 7)];
  write_bytes(file, crashed);
  report = vx_repair(file);
  expect_equal([report.records_before, report.records_after, report.changed], [-1, layout.records, true], 'report');
  expect_equal(read_bytes(file)', whole, 'the file as it was before the crash, its Latin-1 units kept');
  back = vx_load(file);
  expect_equal(back.channels.units, {'uV', 'uV', 'uV'}, 'read as microvolts');
end

function write_text(file, text)
  fid = fopen(file, 'w');
  fwrite(fid, text, 'char');
  fclose(fid);
end

function a_set_holds_its_data_inside_or_in_its_fdt()
  % An uncompressed MAT-file (version 6) with the doubles inside, or, past
  % that format's bound (SAVE_SET_WITH_FDT writes as vx_save does there),
  % float32 in NAME.fdt beside it: both read back with every sample at its
  % position, the .fdt's values rounded to float32.
  rec = small_recording();
  folder = scratch();
  cleanup = onCleanup(@() remove(folder));
  cases = {
  % name      save                             format                                   values read back
    'inside', @(r, f) vx_save(r, f),           'EEGLAB dataset (MAT v6, double)',       rec.data
    'fdt',    @(r, f) save_set_with_fdt(r, f), 'EEGLAB dataset (MAT v6, float32 .fdt)', double(single(rec.data))
  };
  for k = 1:size(cases, 1)
    what = @(s) sprintf('%s: %s', cases{k, 1}, s);
    file = fullfile(folder, [cases{k, 1} '.set']);
    fdt = fullfile(folder, [cases{k, 1} '.fdt']);
    info = cases{k, 2}(rec, file);
    expect_equal(info.format, cases{k, 3}, what('format'));
    bytes = read_bytes(file);
    expect_equal(char(bytes(1:19)'), 'MATLAB 5.0 MAT-file', what('a MAT-file'));
    expect_equal(double(typecast(uint8(bytes(129:132)), 'uint32')), 14, what('uncompressed: its variable a matrix element'));
    if strcmp(cases{k, 1}, 'fdt')
      listing = dir(fdt);
      expect_equal(listing.bytes, 4 * numel(rec.data), what('the .fdt holds float32 channels by points'));
      expect_equal(info.physical_max, max(cases{k, 4}, [], 2)', what('the range of the values stored'));
    else
      expect_true(exist(fdt, 'file') ~= 2, what('no .fdt'));
    end
    back = vx_load(file);
    expect_equal(back.sample, rec.sample, what('every sample at its position'));
    expect_equal(back.data, cases{k, 4}, what('the values stored'));
    expect_equal(back.annotations.text, rec.annotations.text, what('annotations'));
    expect_equal(back.drops.samples, 64037, what('lost samples'));
  end
  % an .fdt cut short is refused, naming what it holds
  bytes = read_bytes(fullfile(folder, 'fdt.fdt'));
  write_bytes(fullfile(folder, 'fdt.fdt'), bytes(1:end - 4));
  expect_error(@() vx_load(fullfile(folder, 'fdt.set')), 'vexora:file:badFormat');
end

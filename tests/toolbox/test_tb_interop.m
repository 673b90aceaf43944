function tests = test_tb_interop()
% TEST_TB_INTEROP  Recordings handed to other tools: EEGLAB and FieldTrip structures, BIDS datasets.
%   The structures are checked against the fields and shapes EEGLAB and
%   FieldTrip document (neither is installed here); the files the outside
%   readers open are checked by tests/files/run_file_checks.sh.
  tests = {@eeglab_structure_has_the_documented_fields_and_shapes, ...
           @fieldtrip_structure_has_the_documented_fields_and_shapes, ...
           @eeglab_and_fieldtrip_describe_the_same_data, ...
           @eeglab_chanlocs_place_the_electrodes_where_bids_does, ...
           @set_and_vhdr_files_read_back_as_the_recording, ...
           @set_with_boundaries_from_another_writer_is_read_onto_its_grid, ...
           @bids_labels_and_options_are_checked_first, ...
           @bids_dataset_is_extended_keeping_what_is_there, ...
           @bids_electrodes_describe_exactly_the_runs_they_apply_to, ...
           @bids_runs_added_follow_the_dataset_names, ...
           @bids_sidecars_carry_clock_fit_and_channel_verdicts, ...
           @recording_written_as_it_happens_is_finished_into_a_dataset};
end

function rec = small_recording()
  % Two electrodes, an accelerometer and the counter at 200 Hz for 2 s:
  % positions 5..9 lost, 200..239 a reconnect gap, three annotations (one
  % on a lost position's neighbour, one with a comma and a tab).
  rate = 200;
  positions = setdiff(0:399, [5:9, 200:239]);
  t = positions / rate;
  rec = struct();
  rec.data = [30 * sin(2 * pi * 10 * t); -12.5 + 0.001 * positions; 0.01 * cos(t); positions];
  rec.time = t;
  rec.sample = positions;
  rec.rate = rate;
  rec.channels = struct('labels', {{'AF7', 'TP10', 'AccX', 'Counter'}}, ...
                        'kinds', {{'EEG', 'EEG', 'accelerometer', 'counter'}}, ...
                        'units', {{'uV', 'uV', 'g', ''}}, 'electrodes', [1 4 NaN NaN], ...
                        'sites', {{'AF7', 'TP10', '', ''}});
  rec.annotations = struct('onset', [0.052, 0.5, 1.9949], 'sample', [10, 100, 399], ...
                           'text', {{'eyes closed', sprintf('a, b\tc'), 'end'}});
  rec.start_time = 1741170896.375;
  rec.device = struct('name', 'TERN-3F1A', 'model', 'TERN', 'serial_number', 3101200417, ...
                      'firmware_version', '3.6.1');
  rec.drops = struct('chunks', 1, 'samples', 5, 'discarded_at_stop', 0);
  rec.gaps = struct('onset', 1, 'duration', 0.2);
  rec.duration = 2;
end

function eeglab_structure_has_the_documented_fields_and_shapes()
  rec = small_recording();
  EEG = vx_to_eeglab(rec);
  documented = {'setname', 'filename', 'filepath', 'subject', 'group', 'condition', 'session', 'comments', ...
                'nbchan', 'trials', 'pnts', 'srate', 'xmin', 'xmax', 'times', 'data', 'icaact', 'icawinv', ...
                'icasphere', 'icaweights', 'icachansind', 'chanlocs', 'urchanlocs', 'chaninfo', 'ref', ...
                'event', 'urevent', 'eventdescription', 'epoch', 'epochdescription', 'reject', 'stats', ...
                'specdata', 'specicaact', 'splinefile', 'icasplinefile', 'dipfit', 'history', 'saved', 'etc', ...
                'datfile', 'run', 'roi'};
  missing = setdiff(documented, fieldnames(EEG));
  expect_true(isempty(missing), ['EEG has every field of an empty EEGLAB dataset; missing: ' strjoin(missing, ', ')]);
  expect_equal([EEG.nbchan, EEG.trials, EEG.pnts, EEG.srate], [4, 1, 355, 200], 'nbchan, trials, pnts, srate: the samples that arrived');
  expect_equal(size(EEG.data), [EEG.nbchan, EEG.pnts], 'data is nbchan-by-pnts');
  expect_equal([EEG.xmin, EEG.xmax], [0, 354 / 200], 'xmin and xmax in s');
  expect_equal(EEG.times, (0:354) * 5, 'times in ms of the points, as EEGLAB counts them');
  expect_equal(size(EEG.chanlocs), [1, 4], 'one chanloc per channel');
  expect_equal({EEG.chanlocs.labels}, rec.channels.labels, 'chanlocs labels');
  expect_equal({EEG.chanlocs.type}, {'EEG', 'EEG', 'MISC', 'MISC'}, 'chanlocs types');
  expect_true(isstruct(EEG.chaninfo) && ~isempty(fieldnames(EEG.chaninfo)), 'a non-empty chaninfo');
  expect_equal(EEG.data, rec.data, 'only the samples that arrived, none invented');
  % events: a boundary between the samples either side of each discontinuity
  % (its duration the positions removed), the others on their samples from 1
  expect_equal([EEG.event.latency], [5.5, 6, 96, 195.5, 355], 'latencies: samples that arrived, from 1');
  expect_equal({EEG.event.type}, {'boundary', 'eyes closed', sprintf('a, b\tc'), 'boundary', 'end'}, ...
               'event types');
  expect_equal([EEG.event.duration], [5, 0, 0, 40, 0], 'durations in points');
  expect_equal([EEG.event.urevent], 1:5, 'each event names its urevent');
  expect_equal([EEG.urevent.latency], [6, 11, 101, 201, 400], 'the original events on the grid: position + 1');
  expect_equal(EEG.etc.vx.boundaries, {'BAD lost samples: 5 (25 ms)', 'BAD reconnect gap: 0.200 s'}, ...
               'the marks of the boundaries kept in etc');
  expect_true(~isfield(EEG.urevent, 'urevent'), 'urevent has no urevent field');
  expect_equal(EEG.etc.vx.kinds, rec.channels.kinds, 'the channel kinds kept in etc');
  expect_error(@() vx_to_eeglab(rmfield(rec, 'rate')), 'vexora:mex:invalidArgument');
  empty = rec;
  empty.data = zeros(4, 0);
  empty.sample = zeros(1, 0);
  expect_error(@() vx_to_eeglab(empty), 'vexora:mex:invalidArgument');
end

function fieldtrip_structure_has_the_documented_fields_and_shapes()
  rec = small_recording();
  [data, event] = vx_to_fieldtrip(rec);
  expect_equal(fieldnames(data)', {'label', 'fsample', 'trial', 'time', 'sampleinfo', 'chantype', 'chanunit', ...
                                   'hdr', 'cfg'}, 'raw data has FieldTrip''s raw fields, no event');
  expect_equal(data.label, rec.channels.labels', 'label is channels-by-1');
  expect_equal(data.fsample, 200, 'fsample');
  expect_equal(size(data.trial), [1, 3], 'a trial per run of samples');
  expect_equal(data.sampleinfo, [1 5; 11 200; 241 400], 'sampleinfo: first and last position + 1');
  for k = 1:3
    n = data.sampleinfo(k, 2) - data.sampleinfo(k, 1) + 1;
    expect_equal(size(data.trial{k}), [4, n], sprintf('trial %d is channels-by-samples', k));
    expect_equal(data.time{k}, (data.sampleinfo(k, 1) - 1 + (0:n - 1)) / 200, sprintf('time %d on the clock', k));
  end
  expect_equal([data.trial{:}], rec.data, 'the trials hold every sample once');
  expect_equal(data.chantype, {'eeg'; 'eeg'; 'accel'; 'sysclock'}, 'chantype');
  expect_equal(data.chanunit, {'uV'; 'uV'; 'g'; 'n/a'}, 'chanunit');
  h = data.hdr;
  expect_equal([h.Fs, h.nChans, h.nSamples, h.nSamplesPre, h.nTrials], [200, 4, 400, 0, 1], 'hdr numbers');
  expect_equal(h.label, data.label, 'hdr label');
  expect_equal(fieldnames(event)', {'type', 'value', 'sample', 'timestamp', 'duration', 'offset'}, ...
               'event has ft_read_event''s fields');
  expect_equal([event.sample], [6, 11, 101, 201, 400], 'event samples from 1');
  expect_equal({event.type}, {'BAD', 'annotation', 'annotation', 'BAD', 'annotation'}, 'event types');
  expect_equal([event.duration], [5, 0, 0, 40, 0], 'event durations in samples');
end

function eeglab_and_fieldtrip_describe_the_same_data()
  % Fields compared: labels, rate, every sample at its position, event
  % positions, texts and durations, and the .set file's EEG against the
  % structure in memory (all but filename, filepath, saved).
  rec = small_recording();
  EEG = vx_to_eeglab(rec);
  [data, event] = vx_to_fieldtrip(rec);
  expect_equal({EEG.chanlocs.labels}', data.label, 'the same labels');
  expect_equal(EEG.srate, data.fsample, 'the same rate');
  expect_equal(EEG.data, [data.trial{:}], 'the trials are EEG.data between its boundaries');
  boundary = strcmp({EEG.event.type}, 'boundary');
  expect_equal(cumsum([EEG.event(boundary).duration]) + floor([EEG.event(boundary).latency]) + 1, ...
               data.sampleinfo(2:end, 1)', 'a boundary where each trial after the first starts');
  expect_equal([EEG.urevent.latency], [event.sample], 'events at the same samples');
  texts = {EEG.event.type};
  texts(boundary) = EEG.etc.vx.boundaries;
  expect_equal(texts, {event.value}, 'events with the same texts');
  expect_equal([EEG.event.duration], [event.duration], 'events of the same lengths');
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  vx_save(rec, fullfile(folder, 'rec.set'));
  stored = load('-mat', fullfile(folder, 'rec.set'));
  expect_equal(stored.EEG.filename, 'rec.set', 'the file names itself');
  expect_equal(stored.EEG.saved, 'yes', 'saved');
  stored.EEG.filename = EEG.filename;
  stored.EEG.filepath = EEG.filepath;
  stored.EEG.saved = EEG.saved;
  expect_true(isequaln(stored.EEG, EEG), 'the .set file holds the structure vx_to_eeglab returns');
end

function eeglab_chanlocs_place_the_electrodes_where_bids_does()
  % site, EEGLAB's theta (degrees, 0 at the nose, positive toward the right;
  % NaN: the vertex has none) and radius (0 at the vertex, 0.5 on the
  % equator), from the 10-20 construction: 10% steps of 18 degrees
  cases = {'Fz', 0, 0.2; 'Cz', NaN, 0; 'T7', -90, 0.4; 'Fp1', -18, 0.4; 'O2', 162, 0.4; 'AF7', -36, 0.4
           'TP10', 108, 0.5; 'C4', 90, 0.2};
  for k = 1:size(cases, 1)
    rec = small_recording();
    rec.channels.labels{1} = cases{k, 1};
    rec.channels.sites{1} = cases{k, 1};
    EEG = vx_to_eeglab(rec);
    at = EEG.chanlocs(1);
    what = cases{k, 1};
    if ~isnan(cases{k, 2})
      expect_true(abs(at.theta - cases{k, 2}) < 1e-9, sprintf('%s: theta %g, expected %g', what, at.theta, cases{k, 2}));
    end
    expect_true(abs(at.radius - cases{k, 3}) < 1e-9, sprintf('%s: radius %g, expected %g', what, at.radius, cases{k, 3}));
    expect_true(abs(at.sph_radius - 85) < 1e-9 && abs(norm([at.X, at.Y, at.Z]) - 85) < 1e-9, [what ': on 85 mm']);
    expect_true(abs(at.sph_theta + at.theta) < 1e-9 && abs(at.sph_phi - 90 * (1 - 2 * at.radius)) < 1e-9, ...
                [what ': sph_theta and sph_phi as convertlocs makes them from theta and radius']);
  end
  % The same positions as the BIDS dataset's electrodes.tsv, turned into
  % EEGLAB's frame (X toward the nose, Y toward the left ear); the rows
  % without a site keep empty positions.
  rec = small_recording();
  EEG = vx_to_eeglab(rec);
  root = tempname();
  cleanup = onCleanup(@() remove_folder(root));
  info = vx_save_bids(rec, root, 'Subject', '01', 'Task', 'rest');
  [~, rows] = read_tsv(fullfile(info.folder, 'sub-01_electrodes.tsv'));
  xyz = str2double(rows(:, 2:4));
  for k = 1:size(rows, 1)
    at = EEG.chanlocs(strcmp({EEG.chanlocs.labels}, rows{k, 1}));
    expect_true(max(abs([at.X, at.Y, at.Z] - [xyz(k, 2), -xyz(k, 1), xyz(k, 3)])) <= 5e-4, ...
                [rows{k, 1} ': the electrodes.tsv position in EEGLAB''s frame']);
  end
  expect_true(all(cellfun(@isempty, {EEG.chanlocs(3:4).X, EEG.chanlocs(3:4).theta})), ...
              'the motion sensor and the counter have no position');
  expect_equal(EEG.chaninfo.nosedir, '+X', 'the nose toward +X');
end

function set_and_vhdr_files_read_back_as_the_recording()
  rec = small_recording();
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  % file, the samples it holds, the annotation texts (BrainVision has no
  % room for a control character: a tab comes back as a space)
  cases = {'rec.set', @(x) x, rec.annotations.text
           'rec.vhdr', @(x) double(single(x)), {'eyes closed', 'a, b c', 'end'}};
  for k = 1:size(cases, 1)
    file = fullfile(folder, cases{k, 1});
    info = vx_save(rec, file);
    back = vx_load(file);
    expect_equal(back.data, cases{k, 2}(rec.data), [cases{k, 1} ': the samples']);
    expect_equal(back.sample, rec.sample, [cases{k, 1} ': the positions']);
    expect_equal(back.channels.labels, rec.channels.labels, [cases{k, 1} ': labels']);
    expect_equal(back.channels.kinds, rec.channels.kinds, [cases{k, 1} ': kinds']);
    expect_equal(back.channels.units, rec.channels.units, [cases{k, 1} ': units']);
    expect_equal(back.annotations.sample, rec.annotations.sample, [cases{k, 1} ': annotations on their samples']);
    expect_equal(back.annotations.text, cases{k, 3}, [cases{k, 1} ': annotation texts']);
    expect_equal([back.drops.samples, info.lost_samples, info.gap_samples], [5, 5, 40], ...
                 [cases{k, 1} ': lost samples and the gap counted']);
    expect_equal(back.gaps.samples, 40, [cases{k, 1} ': the gap']);
    expect_true(abs(back.start_time - rec.start_time) < 1e-6, [cases{k, 1} ': the start']);
  end
  expect_true(exist(fullfile(folder, 'rec.vmrk'), 'file') == 2 && exist(fullfile(folder, 'rec.eeg'), 'file') == 2, ...
              'BrainVision writes its marker and data files beside the header');
  listing = dir(fullfile(folder, '.*part'));
  expect_true(isempty(listing), 'no temporary file is left');
  % A failed save leaves the files there as they were.
  before = fileread(fullfile(folder, 'rec.vmrk'));
  bad = rec;
  bad.channels.kinds{1} = 'nonsense';
  expect_error(@() vx_save(bad, fullfile(folder, 'rec.vhdr')), 'vexora:mex:invalidArgument');
  expect_equal(fileread(fullfile(folder, 'rec.vmrk')), before, 'a refused save changes nothing');
end

function set_with_boundaries_from_another_writer_is_read_onto_its_grid()
  % A dataset as EEGLAB itself leaves it: boundaries without our marks or
  % original events, and one between joined datasets (duration NaN:
  % nothing removed). Each boundary's positions come back as lost samples,
  % the events after it move by them.
  rec = small_recording();
  EEG = vx_to_eeglab(rec);
  EEG.etc = struct();
  EEG.urevent = [];
  EEG.event = rmfield(EEG.event, 'urevent');
  EEG.event(end + 1) = struct('type', 'boundary', 'latency', 300.5, 'duration', NaN);
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  file = fullfile(folder, 'joined.set');
  save(file, 'EEG', '-v7');
  back = vx_load(file);
  expect_equal(back.sample, rec.sample, 'every sample on its position');
  expect_equal(back.data, rec.data, 'the samples');
  expect_equal(back.annotations.sample, rec.annotations.sample, 'the annotations on their samples');
  expect_equal(back.drops.samples, 45, 'the positions of both boundaries counted as lost');
end

function bids_labels_and_options_are_checked_first()
  rec = small_recording();
  root = tempname();
  cases = {
    {'Subject', '../x', 'Task', 'rest'}, 'vx_save_bids: Subject must be letters and digits only, as BIDS labels are ("../x").'
    {'Subject', 'sub-01', 'Task', 'rest'}, 'vx_save_bids: Subject must be letters and digits only, as BIDS labels are ("sub-01").'
    {'Subject', '01', 'Task', 'a_b'}, 'vx_save_bids: Task must be letters and digits only, as BIDS labels are ("a_b").'
    {'Subject', '01', 'Task', 'rest', 'Session', 'x/y'}, 'vx_save_bids: Session must be letters and digits only, as BIDS labels are ("x/y").'
    {'Task', 'rest'}, 'vx_save_bids: give ''Subject'' and ''Task'', each letters and digits only.'
    {'Subject', '01', 'Task', 'rest', 'Run', 0}, 'vx_save_bids: Run must be a whole number from 1 to 9999.'
    {'Subject', '01', 'Task', 'rest', 'Format', 'set'}, 'vx_save_bids: Format must be one of ''EDF'', ''BDF'', ''BrainVision''.'
  };
  for k = 1:size(cases, 1)
    expect_error(@() vx_save_bids(rec, root, cases{k, 1}{:}), 'vexora:mex:invalidArgument', cases{k, 2});
  end
  expect_true(exist(root, 'dir') ~= 7, 'nothing is written when an option is refused');
end

function bids_dataset_is_extended_keeping_what_is_there()
  rec = small_recording();
  root = tempname();
  cleanup = onCleanup(@() remove_folder(root));
  first = vx_save_bids(rec, root, 'Subject', '01', 'Task', 'rest', 'PowerLineFrequency', 50);
  kept = cellfun(@(f) fileread(f), first.files, 'UniformOutput', false);
  second = vx_save_bids(rec, root, 'Subject', '02', 'Task', 'rest', 'Session', 'b', 'Run', 3, 'Format', 'EDF');
  expect_equal(second.stem, 'sub-02_ses-b_task-rest_run-03', 'entities in BIDS''s order, the run as MNE-BIDS names it');
  expect_true(exist(fullfile(root, 'sub-02', 'ses-b', 'eeg', 'sub-02_ses-b_task-rest_run-03_eeg.edf'), 'file') == 2, ...
              'the second subject''s EDF+ file');
  for k = 1:numel(first.files)
    if isempty(strfind(first.files{k}, 'participants.tsv'))
      expect_equal(fileread(first.files{k}), kept{k}, ['kept as it was: ' first.files{k}]);
    end
  end
  [~, rows] = read_tsv(fullfile(root, 'participants.tsv'));
  expect_equal(rows(:, 1)', {'sub-01', 'sub-02'}, 'participants.tsv lists both subjects');
  expect_error(@() vx_save_bids(rec, root, 'Subject', '01', 'Task', 'rest'), 'vexora:file:exists');
  expect_error(@() vx_save_bids(rec, root, 'Subject', '01', 'Task', 'rest', 'Format', 'BDF'), 'vexora:file:exists');
  other = vx_save_bids(rec, root, 'Subject', '02', 'Task', 'rest', 'Session', 'b', 'Run', 3, 'Overwrite', true);
  listing = dir(fullfile(other.folder, '*_eeg.*'));
  expect_equal(sort({listing.name}), strcat('sub-02_ses-b_task-rest_run-03_eeg', {'.eeg', '.json', '.vhdr', '.vmrk'}), ...
               'a run replaced in another format has one data file');
  again = vx_save_bids(rec, root, 'Subject', '01', 'Task', 'rest', 'PowerLineFrequency', 50, 'Overwrite', true);
  expect_equal(fileread(again.files{end - 4}), kept{find(strcmp(first.files, again.files{end - 4}))}, ...
               'the sidecar written again is byte for byte the same');
  [header, rows] = read_tsv(fullfile(first.folder, 'sub-01_task-rest_events.tsv'));
  expect_equal(header, {'onset', 'duration', 'sample', 'trial_type'}, 'events.tsv columns');
  expect_equal(str2double(rows(:, 3))', [5, 10, 100, 200, 399], 'events on their samples, gaps included');
  expect_equal(str2double(rows(:, 1))', [5, 10, 100, 200, 399] / 200, 'onsets on those samples');
  expect_equal(rows(:, 4)', {'BAD lost samples: 5 (25 ms)', 'eyes closed', 'a, b c', 'BAD reconnect gap: 0.200 s', ...
                             'end'}, 'trial_type: texts (a tab as a space) and marks');
  [header, rows] = read_tsv(fullfile(first.folder, 'sub-01_electrodes.tsv'));
  expect_equal(header, {'name', 'x', 'y', 'z'}, 'electrodes.tsv columns');
  expect_equal(rows(:, 1)', {'AF7', 'TP10'}, 'the EEG rows whose sites the system places');
  radius = sqrt(sum(str2double(rows(:, 2:4)) .^ 2, 2));
  expect_true(all(abs(radius - 85) < 0.01), 'on the sphere of 85 mm');
  expect_true(str2double(rows{1, 2}) < 0 && str2double(rows{2, 2}) > 0, 'AF7 on the left, TP10 on the right');
end

function bids_electrodes_describe_exactly_the_runs_they_apply_to()
  % Two headsets in one session: the TERN-like recording (AF7, TP10) and
  % one with other electrodes (Fp1, Fp2, Cz). Each save either leaves every
  % data file of the session exactly one applicable electrodes file that
  % lists its EEG rows, or is refused before anything changes.
  tern = small_recording();
  other = small_recording();
  other.channels.labels = {'Fp1', 'Fp2', 'AccX', 'Counter'};
  other.channels.sites = {'Fp1', 'Fp2', '', ''};
  other.device.model = 'LYX';
  bare = small_recording();
  bare.channels.labels = {'E1', 'E2', 'AccX', 'Counter'};   % no site the 10-20 system places
  bare.channels.sites = {'', '', '', ''};
  s = {'Subject', '01', 'Session', '1', 'Task', 'rest'};
  % first save, second save, refused (else: the electrodes files and the
  % labels each lists)
  cases = {
    {tern, 'Run', 1},                        {other, 'Run', 2},                        true,  {}
    {tern, 'Run', 1, 'Acquisition', 'TERN'}, {other, 'Run', 2},                        true,  {}
    {tern, 'Run', 1},                        {other, 'Run', 2, 'Acquisition', 'LYX'},  true,  {}
    {tern, 'Run', 1},                        {bare, 'Run', 2},                         true,  {}
    {tern, 'Run', 1, 'Acquisition', 'TERN'}, {other, 'Run', 2, 'Acquisition', 'LYX'},  false, ...
      {'sub-01_ses-1_acq-LYX_electrodes.tsv', {'Fp1', 'Fp2'}; 'sub-01_ses-1_acq-TERN_electrodes.tsv', {'AF7', 'TP10'}}
    {tern, 'Run', 1},                        {tern, 'Run', 2},                         false, ...
      {'sub-01_ses-1_electrodes.tsv', {'AF7', 'TP10'}}
    {tern, 'Run', 1},                        {other, 'Run', 1, 'Overwrite', true},     false, ...
      {'sub-01_ses-1_electrodes.tsv', {'Fp1', 'Fp2'}}
  };
  for k = 1:size(cases, 1)
    root = tempname();
    cleanup = onCleanup(@() remove_folder(root));
    [first, second, refused, wanted] = cases{k, :};
    info = vx_save_bids(first{1}, root, s{:}, first{2:end});
    what = sprintf('case %d', k);
    if refused
      before = dir(info.folder);
      expect_error(@() vx_save_bids(second{1}, root, s{:}, second{2:end}), 'vexora:file:exists');
      after = dir(info.folder);
      expect_equal(sort({after.name}), sort({before.name}), [what ': refused, the session as it was']);
      continue;
    end
    vx_save_bids(second{1}, root, s{:}, second{2:end});
    listing = dir(fullfile(info.folder, '*_electrodes.tsv'));
    expect_equal(sort({listing.name}), wanted(:, 1)', [what ': the electrodes files']);
    for f = 1:size(wanted, 1)
      [~, rows] = read_tsv(fullfile(info.folder, wanted{f, 1}));
      expect_equal(rows(:, 1)', wanted{f, 2}, [what ': ' wanted{f, 1} ' lists its runs'' electrodes']);
      coordsystem = strrep(wanted{f, 1}, '_electrodes.tsv', '_coordsystem.json');
      expect_true(exist(fullfile(info.folder, coordsystem), 'file') == 2, [what ': ' coordsystem]);
    end
    clear cleanup;
  end
end

function bids_runs_added_follow_the_dataset_names()
  % A dataset whose runs are named "run-1" (as the toolbox wrote them
  % before) keeps that form for runs added to it; a new one pads.
  rec = small_recording();
  root = tempname();
  cleanup = onCleanup(@() remove_folder(root));
  s = {'Subject', '01', 'Task', 'rest', 'Format', 'EDF'};
  info = vx_save_bids(rec, root, s{:}, 'Run', 1);
  expect_equal(info.stem, 'sub-01_task-rest_run-01', 'a new dataset: run-01');
  listing = dir(fullfile(info.folder, '*_run-01_*'));
  for k = 1:numel(listing)
    movefile(fullfile(info.folder, listing(k).name), fullfile(info.folder, strrep(listing(k).name, '_run-01_', '_run-1_')));
  end
  % run, stem
  cases = {2, 'sub-01_task-rest_run-2'; 12, 'sub-01_task-rest_run-12'};
  for k = 1:size(cases, 1)
    added = vx_save_bids(rec, root, s{:}, 'Run', cases{k, 1});
    expect_equal(added.stem, cases{k, 2}, sprintf('run %d follows the dataset''s names', cases{k, 1}));
  end
  expect_error(@() vx_save_bids(rec, root, s{:}, 'Run', 1), 'vexora:file:exists');
  again = vx_save_bids(rec, root, s{:}, 'Run', 1, 'Overwrite', true);
  expect_equal(again.stem, 'sub-01_task-rest_run-1', 'run 1 replaced under its name');
  back = vx_load(fullfile(info.folder, 'sub-01_task-rest_run-1_eeg.edf'));
  expect_equal(back.channels.labels, rec.channels.labels, 'vx_load reads the run-1 file');
  expect_true(isempty(dir(fullfile(info.folder, '*_run-01_*'))), 'no run named both ways');
end

function bids_sidecars_carry_clock_fit_and_channel_verdicts()
  rec = small_recording();
  rec.clock_fit = struct('drift_ppm', -47.2, 'residual_s', 0.0004, 'packets_used', 80);
  rec.quality = struct('labels', {{'TP10', 'AF7'}}, 'verdicts', {{'poor', 'good'}}, ...
                       'reasons', {{'line noise 40 uV', ''}});
  root = tempname();
  cleanup = onCleanup(@() remove_folder(root));
  info = vx_save_bids(rec, root, 'Subject', '01', 'Task', 'rest');
  fitted = fileread(fullfile(info.folder, 'sub-01_task-rest_events.json'));
  expect_true(~isempty(strfind(fitted, sprintf('"Streams": [\n      {\n        "drift_ppm": -47.2,\n        "residual_s": 0.0004,\n        "packets_used": 80\n      }\n    ]'))), ...
              'the events'' sidecar holds the fitted clock''s state');
  text = fileread(fullfile(info.folder, 'sub-01_task-rest_eeg.json'));
  expect_true(isempty(strfind(text, 'ClockFit')), 'which the validator refuses in *_eeg.json');
  expect_true(~isempty(strfind(text, '"PowerLineFrequency": "n/a"')), 'no line frequency given: n/a');
  expect_true(~isempty(strfind(text, '"EEGChannelCount": 2')) && ~isempty(strfind(text, '"MiscChannelCount": 2')), ...
              'channel counts by type');
  [~, rows] = read_tsv(fullfile(info.folder, 'sub-01_task-rest_channels.tsv'));
  expect_equal(rows(:, 2)', {'EEG', 'EEG', 'ACCEL', 'SYSCLOCK'}, 'BIDS types');
  expect_equal(rows(:, 3)', {'uV', 'uV', 'g', 'n/a'}, 'units');
  expect_equal(rows(:, 4)', {'good', 'bad', 'good', 'good'}, 'a poor channel is bad, the rest good');
  expect_equal(rows(:, 5)', {'n/a', 'line noise 40 uV', 'n/a', 'n/a'}, 'with the reason');
  % A link restored: a fit per stream, written as an array.
  rec.clock_fit(2) = struct('drift_ppm', -47.1, 'residual_s', 0.0005, 'packets_used', 30);
  info = vx_save_bids(rec, root, 'Subject', '02', 'Task', 'rest');
  text = fileread(fullfile(info.folder, 'sub-02_task-rest_events.json'));
  expect_true(~isempty(regexp(text, '"Streams": \[\s*\{\s*"drift_ppm": -47.2,.*\},\s*\{\s*"drift_ppm": -47.1,', 'once')), ...
              'ClockFit lists each stream''s fit');
  vx_save(rec, fullfile(root, 'fits.set'));
  back = vx_load(fullfile(root, 'fits.set'));
  expect_equal(back.clock_fit, rec.clock_fit, 'a .set file keeps the clock fits');
end

function recording_written_as_it_happens_is_finished_into_a_dataset()
  root = tempname();
  cleanup = onCleanup(@() remove_folder(root));
  mkdir(root);
  vx_connect('TERN-3F1A');
  file = fullfile(root, 'live.bdf');
  rec = vx_record(1, 'File', file, 'Progress', false, 'Annotations', {0.5, 'go'});
  expect_true(isempty(rec.data), 'the samples are in the file only');
  info = vx_save_bids(rec, fullfile(root, 'ds'), 'Subject', '01', 'Task', 'rest');
  expect_equal(info.data_file(end - 3:end), '.bdf', 'the file''s own format by default');
  expect_true(isequal(read_bytes(info.data_file), read_bytes(file)), 'the data file is the recorded file');
  [~, rows] = read_tsv(fullfile(info.folder, 'sub-01_task-rest_events.tsv'));
  expect_equal(rows(:, 4)', {'go'}, 'the annotation in events.tsv');
  expect_equal(str2double(rows{1, 3}), rec.annotations.sample(1), 'on its sample');
  bv = vx_save_bids(rec, fullfile(root, 'ds'), 'Subject', '02', 'Task', 'rest', 'Format', 'BrainVision');
  back = vx_load(bv.data_file);
  expect_equal(back.data, double(single(vx_getfield(vx_load(file), 'data'))), 'converted from the file');
end

function bytes = read_bytes(file)
  fid = fopen(file, 'r');
  bytes = fread(fid, Inf, 'uint8=>uint8');
  fclose(fid);
end

function [header, rows] = read_tsv(file)
  lines = regexp(fileread(file), '\n', 'split');
  lines = lines(~cellfun(@isempty, lines));
  header = regexp(lines{1}, '\t', 'split');
  rows = cell(numel(lines) - 1, numel(header));
  for k = 2:numel(lines)
    rows(k - 1, :) = regexp(lines{k}, '\t', 'split');
  end
end

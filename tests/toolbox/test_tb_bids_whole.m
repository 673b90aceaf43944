function tests = test_tb_bids_whole()
% TEST_TB_BIDS_WHOLE  A BIDS save cut short on its way into the dataset leaves the dataset as it was.
%   A folder in the way of one of the save's later renames fails it after
%   some of its files have gone into the dataset (the run's first files,
%   a run replaced and moved aside, a session's electrodes replaced), as an
%   interrupt would: both unwind through the same onCleanup. The dataset
%   must be byte for byte as it was, with no file or folder of the save
%   left, and the same save must succeed once the way is clear and give
%   what a save into the untouched dataset gives. Full disks are checked
%   in the file checks (tests/files/full_disk_checks.m).
  tests = {@a_save_cut_short_leaves_the_dataset_as_it_was};
end

function rec = tiny_recording()
  % Two electrodes whose sites the 10-20 system places, and the counter:
  % 1 s at 100 Hz, one annotation.
  positions = 0:99;
  rec = struct();
  rec.data = [20 * sin(2 * pi * 10 * positions / 100); -5 + 0.01 * positions; positions];
  rec.time = positions / 100;
  rec.sample = positions;
  rec.rate = 100;
  rec.channels = struct('labels', {{'Fz', 'Cz', 'Counter'}}, 'kinds', {{'EEG', 'EEG', 'counter'}}, ...
                        'units', {{'uV', 'uV', ''}}, 'electrodes', [1 2 NaN], 'sites', {{'Fz', 'Cz', ''}});
  rec.annotations = struct('onset', 0.5, 'sample', 50, 'text', {{'go'}});
  rec.start_time = 1741170896;
  rec.device = struct('name', 'TERN-3F1A', 'model', 'TERN', 'serial_number', 3101200417, 'firmware_version', '3.6.1');
  rec.drops = struct('chunks', 0, 'samples', 0, 'discarded_at_stop', 0);
  rec.gaps = struct('onset', zeros(1, 0), 'duration', zeros(1, 0));
  rec.duration = 1;
end

function a_save_cut_short_leaves_the_dataset_as_it_was()
  rec = tiny_recording();
  first = {'Subject', '01', 'Task', 'rest', 'Format', 'EDF'};
  % what is cut short, the save, the folder in the way (a file of the
  % dataset there is taken away first), the first run: a run of other
  % electrodes (without Cz) only where the save replaces the electrodes
  % file with other rows (an overwrite of the session's only run); a new
  % run beside it has the same electrodes
  cases = {
    'a new run: its events.tsv in the way, after its data file and sidecar went in', ...
      {'Subject', '01', 'Task', 'rest', 'Run', 2}, 'sub-01/eeg/sub-01_task-rest_run-02_events.tsv', @(r) r
    'a new run: the subject''s coordsystem.json in the way, after its electrodes were written again', ...
      {'Subject', '01', 'Task', 'rest', 'Run', 2}, 'sub-01/eeg/sub-01_coordsystem.json', @(r) r
    'an overwrite in another format: the coordsystem.json in the way, after the old run was moved aside', ...
      {'Subject', '01', 'Task', 'rest', 'Overwrite', true}, 'sub-01/eeg/sub-01_coordsystem.json', @without_cz
    'a new subject: participants.tsv in the way, after the subject''s folder went in', ...
      {'Subject', '02', 'Task', 'rest'}, 'participants.tsv', @without_cz
  };
  for k = 1:size(cases, 1)
    what = cases{k, 1};
    root = tempname();
    reference = tempname();
    cleanup = onCleanup(@() cellfun(@remove_folder, {root, reference}));
    vx_save_bids(cases{k, 4}(rec), reference, first{:});
    vx_save_bids(rec, reference, cases{k, 2}{:});
    vx_save_bids(cases{k, 4}(rec), root, first{:});
    clean = folder_snapshot(root);
    obstacle = fullfile(root, cases{k, 3});
    if exist(obstacle, 'file') == 2
      delete(obstacle);
    end
    mkdir(obstacle);
    fid = fopen(fullfile(obstacle, 'kept'), 'w');
    fprintf(fid, 'not to be moved');
    fclose(fid);
    before = folder_snapshot(root);
    expect_error(@() vx_save_bids(rec, root, cases{k, 2}{:}), 'vexora:file:writeFailed');
    expect_equal(folder_difference(before, folder_snapshot(root)), '', [what ': the dataset as it was']);
    remove_folder(obstacle);
    folder_restore(root, clean);
    vx_save_bids(rec, root, cases{k, 2}{:});
    expect_equal(folder_difference(folder_snapshot(reference), folder_snapshot(root)), '', ...
                 [what ': retried with the way clear, the save into the untouched dataset']);
    clear cleanup;
  end
end

function rec = without_cz(rec)
  rec.data = rec.data([1 3], :);
  rec.channels = struct('labels', {{'Fz', 'Counter'}}, 'kinds', {{'EEG', 'counter'}}, 'units', {{'uV', ''}}, ...
                        'electrodes', [1 NaN], 'sites', {{'Fz', ''}});
end

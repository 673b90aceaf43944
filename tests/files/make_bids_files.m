function make_bids_files(folder, mex_dir)
% MAKE_BIDS_FILES  Write the BIDS datasets that outside readers check, with vx_save_bids.
%   MAKE_BIDS_FILES(FOLDER, MEX_DIR) records from the simulated headset
%   through the MEX files in MEX_DIR and writes, for each FORMAT of edf,
%   bdf and brainvision, the datasets:
%     bids_FORMAT_one   sub-01: a LYX recording (39 channels, 1000 Hz, 4 s,
%                       annotations) kept in memory
%     bids_FORMAT_two   sub-01 as above and sub-02: a TERN recording (8
%                       channels, 500 Hz, 5 s, annotations, the link
%                       dropped once: a reconnect gap) written as it
%                       happened into a file (FORMAT's own for EDF+ and
%                       BDF+, a BDF+ file for BrainVision) and finished
%                       into the dataset from it
%     bids_FORMAT_gaps  sub-01, session 1, run 1: the 'gaps' recording of
%                       MAKE_CHECK_FILES (lost samples) with a reconnect
%                       gap besides
%   and bids_brainvision_unjudged, sub-01: the LYX recording with its
%   first electrode's samples NaN throughout (all of them lost), which the
%   signal check cannot judge: channels.tsv gives it n/a, and BrainVision
%   keeps the NaN for the readers to see; and bids_brainvision_models and
%   bids_edf_models: sub-01, session 1 recorded with both headsets (the
%   TERN run 1 as acq-TERN, the LYX run 2 as acq-LYX), session 2 a LYX run,
%   and sub-02, session 1, two TERN runs.
%   Each dataset's folder is FOLDER/NAME; FOLDER/bids_datasets.txt lists
%   them, one a line. The recording each data file was written from is
%   saved (Octave's own save, as the variable "recording") as
%   FOLDER/truth_N.mat, and FOLDER/bids_truth.txt lists "DATA_FILE<tab>MAT"
%   for each.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  notes = {0.5004, 'eyes closed'; 1.23456, 'stimulus 1'; 2.75, 'eyes open - ä'};
  lyx = record_live('LYX-91E4', 1000, 4, notes, '', false);
  formats = {'edf', 'EDF'; 'bdf', 'BDF'; 'brainvision', 'BrainVision'};
  tern_files = {'.edf', '.bdf', '.bdf'};
  gaps = gaps_recording(here, notes);
  names = {};
  truth = {};
  for f = 1:size(formats, 1)
    if f == 1 || ~strcmp(tern_files{f}, tern_files{f - 1})
      tern = record_live('TERN-3F1A', 500, 5, notes, fullfile(folder, ['tern_live' tern_files{f}]), true);
    end
    format = formats{f, 2};
    one = fullfile(folder, ['bids_' formats{f, 1} '_one']);
    two = fullfile(folder, ['bids_' formats{f, 1} '_two']);
    with_gaps = fullfile(folder, ['bids_' formats{f, 1} '_gaps']);
    % dataset, recording, options
    runs = {one, lyx, {'Subject', '01'}
            two, lyx, {'Subject', '01'}
            two, tern, {'Subject', '02'}
            with_gaps, gaps, {'Subject', '01', 'Session', '1', 'Run', 1}};
    for r = 1:size(runs, 1)
      info = vx_save_bids(runs{r, 2}, runs{r, 1}, runs{r, 3}{:}, 'Task', 'rest', 'Format', format, ...
                          'PowerLineFrequency', 50);
      mat = fullfile(folder, sprintf('truth_%d.mat', numel(truth) + 1));
      recording = runs{r, 2};
      save(mat, 'recording', '-v7');
      truth{end + 1} = sprintf('%s\t%s', info.data_file, mat); %#ok<AGROW>
    end
    names = [names, {one, two, with_gaps}]; %#ok<AGROW>
  end
  unjudged = fullfile(folder, 'bids_brainvision_unjudged');
  recording = lyx;
  recording.data(find(strcmp(recording.channels.kinds, 'EEG'), 1), :) = NaN;
  info = vx_save_bids(recording, unjudged, 'Subject', '01', 'Task', 'rest', 'Format', 'BrainVision', ...
                      'PowerLineFrequency', 50);
  mat = fullfile(folder, sprintf('truth_%d.mat', numel(truth) + 1));
  save(mat, 'recording', '-v7');
  truth{end + 1} = sprintf('%s\t%s', info.data_file, mat);
  names{end + 1} = unjudged;
  % One session recorded with two headsets, each model's runs under its
  % acq- label (so each has its own electrodes file), a second session and
  % a second subject with two runs: every reader must give each run its
  % own electrodes, and MNE-BIDS must find every run by its entities.
  runs = {tern, {'Subject', '01', 'Session', '1', 'Acquisition', 'TERN', 'Run', 1}
          lyx,  {'Subject', '01', 'Session', '1', 'Acquisition', 'LYX', 'Run', 2}
          lyx,  {'Subject', '01', 'Session', '2', 'Run', 1}
          tern, {'Subject', '02', 'Session', '1', 'Run', 1}
          tern, {'Subject', '02', 'Session', '1', 'Run', 2}};
  for f = {'brainvision', 'BrainVision'; 'edf', 'EDF'}'
    models = fullfile(folder, ['bids_' f{1} '_models']);
    for r = 1:size(runs, 1)
      info = vx_save_bids(runs{r, 1}, models, runs{r, 2}{:}, 'Task', 'rest', 'Format', f{2}, ...
                          'PowerLineFrequency', 50);
      mat = fullfile(folder, sprintf('truth_%d.mat', numel(truth) + 1));
      recording = runs{r, 1};
      save(mat, 'recording', '-v7');
      truth{end + 1} = sprintf('%s\t%s', info.data_file, mat); %#ok<AGROW>
    end
    names{end + 1} = models; %#ok<AGROW>
  end
  fid = fopen(fullfile(folder, 'bids_datasets.txt'), 'w');
  fprintf(fid, '%s\n', names{:});
  fclose(fid);
  fid = fopen(fullfile(folder, 'bids_truth.txt'), 'w');
  fprintf(fid, '%s\n', truth{:});
  fclose(fid);
  fprintf('wrote %d BIDS datasets; the TERN recording had %d reconnect gap(s)\n', numel(names), ...
          numel(tern.gaps.onset));
end

function recording = gaps_recording(here, notes)
  addpath(here);
  timed = [num2cell([notes{:, 1}] * 3.3 / 4)', notes(:, 2)];
  recording = synthetic_recording(3.3, 1000, [], [0 10; 1700 123; 2500 250], timed);
  recording.gaps = struct('onset', 2.5, 'duration', 0.25);   % the last run: a reconnect gap
end

function recording = record_live(device, rate, seconds, notes, file, drop)
  cleanup = onCleanup(@() vx_close());
  vx_connect(device);
  vx_set_sample_rate(rate);
  options = {'Progress', false, 'Annotations', notes};
  if ~isempty(file)
    options = [options, {'File', file, 'Overwrite', true}];
  end
  if drop
    options = [options, {'OnBlock', @(block, elapsed) drop_once(block, elapsed)}];
  end
  drop_once([], 0, true);
  recording = vx_record(seconds, options{:});
  if isempty(recording.annotations.text) || (drop && recording.reconnects ~= 1)
    error('vexora:mex:runtimeError', 'The live recording from %s lost its annotations or did not reconnect.', device);
  end
end

function drop_once(~, elapsed, reset)
  % The link drops once, 1.5 s into the recording.
  persistent dropped
  if nargin > 2 && reset
    dropped = false;
    return;
  end
  if ~dropped && elapsed >= 1.5
    dropped = true;
    vx_sim('drop');
  end
end

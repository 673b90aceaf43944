function failed = full_disk_saves(disk, out, levels)
% FULL_DISK_SAVES  Every saver on a disk that fills: whole or not at all, and a retry with room succeeds.
%   FAILED = FULL_DISK_SAVES(DISK, OUT) runs on DISK, an empty small
%   tmpfs the caller mounted (run_file_checks.sh: in a mount namespace of
%   its own), each saver of the table below: vx_save in every format of
%   the toolbox over an existing file and as a new file, and vx_save_bids
%   as a new run in an existing eeg folder, a new subject (also from a
%   recording kept in its file, which is copied) and an 'Overwrite' of a
%   run in another format. For each it first makes the
%   target's old state with room (DISK/work), saves with room to learn what
%   the save makes, and then, at LEVELS levels of free space (default 24)
%   from none to more than the save writes, puts the old state back, fills
%   the disk with a filler file to leave that much free and saves again.
%   Each time the save either succeeds and leaves what the save with room
%   left, byte for byte (a MAT-file's header text, which holds the time it
%   was written, aside), or fails with a 'vexora:file:' identifier and
%   leaves DISK byte for byte as it was, every file and folder, hidden ones
%   too; then, the filler deleted, the same save must succeed. Some levels
%   must fail and the largest must succeed, or the levels missed the save.
%
%   For the readers we did not write, the files of the tightest successful
%   save over an existing file go to OUT as full_disk.edf, .bdf, .vhdr (with
%   .vmrk and .eeg), .set and full_disk_fdt.set (with its .fdt: a .set past
%   a MAT-file's bound, SAVE_SET_WITH_FDT), with the recording as
%   full_disk.mat and vx_save's INFO of each as full_disk_info.mat (as make_check_files
%   writes them, so the file checks open them as the case "full_disk"), and
%   each BIDS dataset of its tightest successful save as
%   OUT/full_disk_bids_CASE, listed in OUT/full_disk_bids_datasets.txt with
%   OUT/full_disk_bids_truth.txt (as make_bids_files writes them, for
%   check_bids.py; the recordings as full_disk_bids.mat and, for the run
%   that was there, full_disk_old.mat).
%
%   Prints one PASS/FAIL line per check, closes with "full_disk: N passed,
%   N failed" and returns N failed.
  if nargin < 3
    levels = 24;
  end
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(fullfile(here, '..', 'support'));
  addpath(here);
  rec = synthetic_recording(1.5, 250, [], [100 10], {0.3, 'eyes closed'; 1.0, 'eyes open'});
  with_gap = rec;
  with_gap.gaps = struct('onset', 0.4, 'duration', 0.04);   % the lost positions a reconnect gap, in BIDS
  old = synthetic_recording(1, 250, [3 6], zeros(0, 2), {0.5, 'old'});   % without AF4 and Fz
  old.gaps = struct('onset', zeros(1, 0), 'duration', zeros(1, 0));
  % A run beside it must have the same electrodes (the session's
  % electrodes file describes both); an overwrite of the only run replaces
  % the electrodes file with other rows.
  same = synthetic_recording(1, 250, [], zeros(0, 2), {0.5, 'old'});
  same.gaps = old.gaps;
  work = fullfile(disk, 'work');
  filler = fullfile(disk, 'filler');
  ds = fullfile(work, 'ds');
  bids = {'Task', 'rest', 'Run', 1};
  base = @() vx_save_bids(old, ds, 'Subject', '01', bids{:}, 'Format', 'EDF');
  beside = @() vx_save_bids(same, ds, 'Subject', '01', bids{:}, 'Format', 'EDF');
  % A recording kept in its file, as vx_record with 'File' leaves it: the
  % file goes into the dataset as a copy.
  source = fullfile(out, 'full_disk_kept.bdf');
  kept = with_gap;
  kept.data = zeros(size(rec.data, 1), 0);
  kept.sample = zeros(1, 0);
  kept.time = zeros(1, 0);
  kept.file = fullfile(work, 'kept.bdf');
  kept.file_info = vx_save(with_gap, source);
  % name, the old state, the save, the files exported ('' none)
  cases = {
    'bids new run',      beside, @() vx_save_bids(with_gap, ds, 'Subject', '01', 'Task', 'rest', 'Run', 2), 'bids_run'
    'bids new subject',  base, @() vx_save_bids(with_gap, ds, 'Subject', '02', bids{:}, 'Format', 'BDF'), 'bids_subject'
    'bids overwrite',    base, @() vx_save_bids(with_gap, ds, 'Subject', '01', bids{:}, 'Overwrite', true), 'bids_overwrite'
    'bids new subject from its file', @() in_turn(base, @() copy(source, kept.file)), ...
                         @() vx_save_bids(kept, ds, 'Subject', '03', bids{:}), 'bids_kept'
  };
  formats = {'.edf', 'edf'; '.bdf', 'bdf'; '.vhdr', 'vhdr'; '.set', 'eeglab'; '.mat', ''};
  for f = 1:size(formats, 1)
    target = fullfile(work, ['full_disk' formats{f, 1}]);
    cases(end + 1, :) = {['vx_save ' formats{f, 1} ' over a file'], @() vx_save(old, target), ...
                         @() vx_save(rec, target, 'Overwrite', true), formats{f, 2}}; %#ok<AGROW>
    cases(end + 1, :) = {['vx_save ' formats{f, 1} ' as a new file'], @() [], ...
                         @() vx_save(rec, target), ''}; %#ok<AGROW>
  end
  % a .set past a MAT-file's bound: its data in the .fdt beside it
  target = fullfile(work, 'full_disk_fdt.set');
  cases(end + 1, :) = {'a .set with its .fdt over a .set', @() vx_save(old, target), ...
                       @() save_set_with_fdt(rec, target), 'eeglab_fdt'};

  checks = cell(0, 2);
  infos = struct();
  datasets = {};
  truth = {};
  stored = struct('recording', rec);
  save(fullfile(out, 'full_disk.mat'), '-struct', 'stored', '-v7');
  stored = struct('recording', with_gap);
  save(fullfile(out, 'full_disk_bids.mat'), '-struct', 'stored', '-v7');
  stored = struct('recording', old);
  save(fullfile(out, 'full_disk_old.mat'), '-struct', 'stored', '-v7');
  for c = 1:size(cases, 1)
    name = cases{c, 1};
    remove_work(work);
    mkdir(work);
    cases{c, 2}();
    before = folder_snapshot(disk);
    info = cases{c, 3}();
    expected = folder_snapshot(disk);
    remove_work(work);
    span = pages(before) + pages(expected) + 4 * 4096;   % more than a save writes at once
    free = unique(round(linspace(0, span, levels) / 4096)) * 4096;
    problems = repmat({{}}, 1, 5);
    outcomes = false(1, numel(free));
    exported = false;
    for k = 1:numel(free)
      at = sprintf('%d KiB free', free(k) / 1024);
      folder_restore(disk, before);
      problems{1} = [problems{1}, fill(disk, filler, free(k), at)];
      try
        info = cases{c, 3}();
        outcomes(k) = true;
      catch err
        if ~strncmp(err.identifier, 'vexora:file:', 12)
          problems{2}{end + 1} = sprintf('%s: %s (%s)', at, err.identifier, err.message);
        end
      end
      delete(filler);
      after = folder_snapshot(disk);
      if outcomes(k)
        problems{3} = [problems{3}, difference(expected, after, at)];
        if ~exported && ~isempty(cases{c, 4})
          exported = true;
          [infos, datasets, truth] = export(cases(c, :), info, work, out, infos, datasets, truth);
        end
      else
        problems{4} = [problems{4}, difference(before, after, at)];
        try
          cases{c, 3}();
          problems{5} = [problems{5}, difference(expected, folder_snapshot(disk), [at ', retried with room'])];
        catch err
          problems{5}{end + 1} = sprintf('%s, retried with room: %s (%s)', at, err.identifier, err.message);
        end
      end
      remove_work(work);
    end
    spanned = '';
    if all(outcomes) || ~outcomes(end)
      spanned = sprintf('outcomes at %s KiB free: %s', mat2str(free / 1024), mat2str(outcomes));
    end
    checks = [checks; {
      sprintf('%s: the disk filled to each of %d levels', name, numel(free)), strjoin(problems{1}, '; ')
      sprintf('%s: failures (%d) with a vexora:file: identifier', name, sum(~outcomes)), strjoin(problems{2}, '; ')
      sprintf('%s: each success (%d) left what the save with room left', name, sum(outcomes)), ...
              strjoin(problems{3}, '; ')
      sprintf('%s: each failure left the disk as it was, no stray file or folder', name), strjoin(problems{4}, '; ')
      sprintf('%s: each failed save succeeds when retried with room', name), strjoin(problems{5}, '; ')
      sprintf('%s: the levels span failure and success', name), spanned}]; %#ok<AGROW>
  end
  infos_file = fullfile(out, 'full_disk_info.mat');
  save(infos_file, '-struct', 'infos', '-v7');
  write_lines(fullfile(out, 'full_disk_bids_datasets.txt'), datasets);
  write_lines(fullfile(out, 'full_disk_bids_truth.txt'), truth);

  failed = 0;
  for k = 1:size(checks, 1)
    if isempty(checks{k, 2})
      fprintf('PASS full_disk %s\n', checks{k, 1});
    else
      failed = failed + 1;
      fprintf('FAIL full_disk %s\n    %s\n', checks{k, 1}, checks{k, 2});
    end
  end
  fprintf('full_disk: %d passed, %d failed\n', size(checks, 1) - failed, failed);
end

function bytes = pages(snapshot)
  % What the files take on a tmpfs: whole pages.
  bytes = sum(ceil(cellfun('length', snapshot(:, 2)) / 4096)) * 4096;
end

function problem = fill(disk, filler, free, at)
  % A filler file leaving FREE bytes free on DISK.
  fid = fopen(filler, 'w');
  fwrite(fid, zeros(1, max(0, available(disk) - free), 'uint8'), 'uint8');
  fclose(fid);
  problem = {};
  left = available(disk);
  if left ~= free
    problem = {sprintf('%s: %d bytes free', at, left)};
  end
end

function bytes = available(disk)
  [status, text] = system(sprintf('df -B1 --output=avail ''%s''', disk));
  bytes = str2double(regexp(text, '\d+', 'match', 'once'));
  if status ~= 0 || ~isfinite(bytes)
    error('vexora:test:df', 'df cannot tell the free space of %s: %s', disk, text);
  end
end

function problem = difference(expected, actual, at)
  problem = folder_difference(masked(expected), masked(actual));
  if isempty(problem)
    problem = {};
  else
    problem = {sprintf('%s: %s', at, problem)};
  end
end

function snapshot = masked(snapshot)
  % A MAT-file's header text holds the time it was written: set aside.
  for k = find(~cellfun('isempty', regexp(snapshot(:, 1), '\.(mat|set)$', 'once')))'
    snapshot{k, 2}(1:min(116, end)) = 0;
  end
end

function [infos, datasets, truth] = export(row, info, work, out, infos, datasets, truth)
  % The first (tightest) successful save of ROW, for the readers outside.
  if strncmp(row{4}, 'bids', 4)
    folder = fullfile(out, ['full_disk_' row{4}]);
    remove_work(folder);
    copy(fullfile(work, 'ds'), folder);
    datasets{end + 1} = folder;
    listing = [dir(fullfile(folder, 'sub-*', 'eeg', '*_eeg.edf')); dir(fullfile(folder, 'sub-*', 'eeg', '*_eeg.bdf'));
               dir(fullfile(folder, 'sub-*', 'eeg', '*_eeg.vhdr'))];
    [~, stem] = fileparts(info.data_file);
    for k = 1:numel(listing)
      [~, other] = fileparts(listing(k).name);
      subject = regexp(other, '^sub-[A-Za-z0-9]+', 'match', 'once');
      recording = 'full_disk_old.mat';
      if strcmp(other, stem)
        recording = 'full_disk_bids.mat';
      end
      truth{end + 1} = sprintf('%s\t%s', fullfile(folder, subject, 'eeg', listing(k).name), ...
                               fullfile(out, recording));
    end
  else
    infos.(row{4}) = info;
    listing = dir(fullfile(work, 'full_disk*.*'));
    for k = 1:numel(listing)
      copy(fullfile(work, listing(k).name), fullfile(out, listing(k).name));
    end
  end
end

function in_turn(varargin)
  for k = 1:numel(varargin)
    varargin{k}();
  end
end

function copy(from, to)
  [ok, message] = copyfile(from, to);
  if ~ok
    error('vexora:test:copyFailed', 'Cannot copy "%s" to "%s": %s', from, to, message);
  end
end

function remove_work(work)
  if exist(work, 'dir') == 7
    remove_folder(work);
  end
end

function write_lines(file, lines)
  fid = fopen(file, 'w');
  fprintf(fid, '%s\n', lines{:});
  fclose(fid);
end

function crash_locks(mex_dir, folder)
% CRASH_LOCKS  The locks that recordings killed and interrupted leave beside their files.
%   CRASH_LOCKS(MEX_DIR, FOLDER) looks beside the recordings of FOLDER that
%   were killed (kill7, kill20, lockkill: SIGKILL) and interrupted (int10:
%   SIGINT): a killed recorder leaves its lock (".NAME.EXT.lock/owner")
%   naming a process that is gone; an interrupted one removes it. Then it
%   repairs lockkill.bdf and records into its name again, which the lock
%   left must not block, and which leave no lock behind. The lock's owner
%   is read here line by line, independently of the toolbox. Prints one
%   PASS/FAIL line per check and closes with "locks: N passed, N failed".
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  checks = cell(0, 2);
  for name = {'kill7.edf', 'kill7.bdf', 'kill20.edf', 'kill20.bdf', 'lockkill.bdf'}
    pid = owner_pid(fullfile(folder, name{1}));
    checks(end + 1, :) = {sprintf('%s: the killed recorder left its lock, naming a process that is gone', name{1}), ...
                          isfinite(pid) && ~alive(pid)}; %#ok<AGROW>
  end
  for name = {'int10.edf', 'int10.bdf'}
    checks(end + 1, :) = {sprintf('%s: the interrupted recorder removed its lock', name{1}), ...
                          ~exist(lock_of(fullfile(folder, name{1})), 'dir')}; %#ok<AGROW>
  end
  file = fullfile(folder, 'lockkill.bdf');
  try
    vx_repair(file);
    repaired = '';
  catch err
    repaired = err.identifier;
  end
  checks(end + 1, :) = {sprintf('vx_repair takes over the lock a killed recorder left (%s)', repaired), ...
                        isempty(repaired)};
  vx_connect('LYX-91E4');
  vx_set_sample_rate(250);
  rec = vx_record(1, 'File', file, 'Overwrite', true, 'Progress', false);
  checks(end + 1, :) = {sprintf('a new recording of the name runs its length (%s)', rec.ended.reason), ...
                        strcmp(rec.ended.reason, 'duration')};
  back = vx_load(file);
  checks(end + 1, :) = {'and its file holds it', isequal(back.sample, 0:rec.samples - 1)};
  checks(end + 1, :) = {'and leaves no lock', ~exist(lock_of(file), 'dir')};
  vx_close();
  failed = 0;
  for k = 1:size(checks, 1)
    if checks{k, 2}
      fprintf('PASS locks: %s\n', checks{k, 1});
    else
      failed = failed + 1;
      fprintf('FAIL locks: %s\n', checks{k, 1});
    end
  end
  fprintf('locks: %d passed, %d failed\n', size(checks, 1) - failed, failed);
end

function lock = lock_of(file)
  [folder, name, extension] = fileparts(file);
  lock = fullfile(folder, ['.' name extension '.lock']);
end

function pid = owner_pid(file)
  pid = NaN;
  fid = fopen(fullfile(lock_of(file), 'owner'), 'r');
  if fid < 0
    return;
  end
  text = fread(fid, [1, Inf], '*char');
  fclose(fid);
  found = regexp(text, '(^|\n)pid=(\d+)', 'tokens', 'once');
  if ~isempty(found)
    pid = str2double(found{2});
  end
end

function tf = alive(pid)
  tf = system(sprintf('ps -p %d >/dev/null 2>&1', pid)) == 0;
end

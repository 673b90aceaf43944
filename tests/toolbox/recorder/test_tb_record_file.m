function tests = test_tb_record_file()
% TEST_TB_RECORD_FILE  A recording holds its file: changed under it, it ends
%   as a file error; while it records, other writers of the name are
%   refused, in this process and in another; a lock left by a writer that
%   died does not block the name.
  tests = {@a_file_changed_under_a_recording_ends_it, @writers_of_a_file_being_recorded_are_refused, ...
           @locks_left_by_the_dead_are_taken_over, @a_recording_that_cannot_start_leaves_no_lock};
end

function f = once_at(seconds, action)
  % An 'OnBlock' function that runs ACTION once, SECONDS into the recording.
  state = containers.Map();
  state('done') = false;
  f = @(block, elapsed) run_once(state, elapsed, seconds, action);
end

function run_once(state, elapsed, seconds, action)
  if elapsed >= seconds && ~state('done')
    state('done') = true;
    action();
  end
end

function folder = scratch()
  folder = tempname();
  mkdir(folder);
end

function lock = lock_of(file)
  [folder, name, extension] = fileparts(file);
  lock = fullfile(folder, ['.' name extension '.lock']);
end

function tf = signals_kept(bytes, head)
  % What the truncation kept of the header's signal fields (after its first
  % 256 bytes, whose record count and start the recorder rewrites at each
  % flush, the flush that finds the cut included) is still there.
  tf = numel(bytes) >= numel(head) && isequal(bytes(257:numel(head)), head(257:end));
end

function bytes = read_bytes(file)
  fid = fopen(file, 'r');
  bytes = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
end

function write_bytes(file, bytes)
  fid = fopen(file, 'w');
  fwrite(fid, bytes, 'uint8');
  fclose(fid);
end

function keep = truncate_to_half(file, keep)
  % The file's first half written over it in place (the same file).
  bytes = read_bytes(file);
  keep('bytes') = bytes(1:floor(end / 2));
  write_bytes(file, keep('bytes'));
end

function keep = replace_with(file, bytes, keep)
  % Another file renamed over it in one step, as a save or a repair does.
  temp = [file '.other'];
  write_bytes(temp, bytes);
  keep('bytes') = bytes;
  rename_over(temp, file);
end

function keep = replace_with_copy(file, keep)
  % A copy of the file as it stands renamed over it (what a repair did).
  keep = replace_with(file, read_bytes(file), keep);
end

function rename_over(from, to)
  if exist('OCTAVE_VERSION', 'builtin')
    rename(from, to);
  else
    movefile(from, to, 'f');
  end
end

function remove_with_lock(file)
  delete(file);
  remove_folder(lock_of(file));
  remove_folder(fileparts(file));
end

function remove_and_make_again(file)
  remove_with_lock(file);
  mkdir(fileparts(file));
end

function grow(file)
  % A megabyte appended: more than the recorder writes before its next
  % flush, over which it writes each record at its own place.
  fid = fopen(file, 'a');
  fwrite(fid, zeros(1, 1e6, 'uint8'), 'uint8');
  fclose(fid);
end

function a_file_changed_under_a_recording_ends_it()
  % Each row: what is done to the file 0.5 s into a 2 s recording, the
  % words the end's message must hold, and what the name must lead to
  % afterwards (a function of the folder, the file and what the mischief
  % left, which it returns through a containers.Map).
  cases = {
    'deleted', @(f, k) delete(f), 'was deleted', @(d, f, k) ~exist(f, 'file')
    'truncated', @(f, k) truncate_to_half(f, k), 'was truncated', ...
        @(d, f, k) signals_kept(read_bytes(f), k('bytes'))
    'replaced by another file', @(f, k) replace_with(f, uint8('not a recording'), k), 'was replaced', ...
        @(d, f, k) isequal(read_bytes(f), k('bytes'))
    'replaced by a copy of itself', @(f, k) replace_with_copy(f, k), 'was replaced', ...
        @(d, f, k) isequal(read_bytes(f), k('bytes'))
    'grown by another writer', @(f, k) grow(f), 'another program writes it', @(d, f, k) exist(f, 'file') == 2
    'its folder removed', @(f, k) remove_with_lock(f), 'is gone with its folder', @(d, f, k) ~exist(d, 'dir')
    'its folder removed and made again', @(f, k) remove_and_make_again(f), ...
        'was removed and made again', @(d, f, k) numel(dir(d)) == 2
  };
  root = scratch();
  cleanup = onCleanup(@() remove_folder(root));
  vx_connect('WREN-C40E');
  vx_set_sample_rate(250);
  for n = 1:size(cases, 1)
    what = cases{n, 1};
    folder = fullfile(root, sprintf('case%d', n));
    mkdir(folder);
    file = fullfile(folder, 'session.bdf');
    kept = containers.Map();
    mischief = cases{n, 2};
    rec = vx_record(2, 'Progress', false, 'File', file, 'OnBlock', once_at(0.5, @() mischief(file, kept)));
    expect_equal(rec.ended.reason, 'file error', [what ': reason']);
    expect_equal(rec.ended.identifier, 'vexora:file:lost', [what ': identifier']);
    expect_true(~isempty(strfind(rec.ended.message, cases{n, 3})), [what ': says what happened: ' rec.ended.message]);
    expect_true(~isempty(strfind(rec.ended.message, file)), [what ': names the file']);
    expect_equal(rec.file, '', [what ': the recording names no file that is not its own']);
    expect_true(rec.file_info.failed, [what ': the writer stopped writing']);
    expect_true(rec.samples > 0 && rec.duration < 2, [what ': ended early, with what arrived']);
    check = cases{n, 4};
    expect_true(check(folder, file, kept), [what ': the name leads to what the mischief left, untouched']);
    expect_true(~exist(lock_of(file), 'dir'), [what ': no lock left']);
    expect_equal(vx_sim('get', 'stream_running'), 0, [what ': the stream is stopped']);
  end
end

function [rec, refused] = record_while(file, seconds, action)
  % A recording of SECONDS into FILE during which ACTION (called once, 0.5 s
  % in, with the file's name) tries to write it; REFUSED is the error it
  % met ([] for none).
  outcome = containers.Map();
  outcome('error') = [];
  rec = vx_record(seconds, 'Progress', false, 'File', file, 'Overwrite', true, ...
                  'OnBlock', once_at(0.5, @() try_writing(outcome, action, file)));
  refused = outcome('error');
end

function try_writing(outcome, action, file)
  try
    action(file);
  catch err
    outcome('error') = struct('identifier', err.identifier, 'message', err.message);
  end
end

function in_another_process(folder, code)
  % CODE run in a new process that has the toolbox; what it raised is
  % raised here.
  toolbox = fullfile(fileparts(mfilename('fullpath')), '..', '..', '..', 'toolbox');
  r = run_in_fresh_host(folder, {sprintf('addpath(''%s'');', toolbox), ...
                                 'r = struct(''identifier'', '''', ''message'', '''');', ...
                                 'try', code, 'catch err', ...
                                 'r.identifier = err.identifier; r.message = err.message;', 'end'});
  if ~isempty(r.identifier)
    error(r.identifier, '%s', r.message);
  end
end

function writers_of_a_file_being_recorded_are_refused()
  % Each row: who tries to write the file being recorded, 0.5 s into a
  % 2.5 s recording, and the words its refusal must hold. The recording
  % runs its whole length and its file is whole, as it wrote it.
  root = scratch();
  cleanup = onCleanup(@() remove_folder(root));
  vx_connect('WREN-C40E');
  vx_set_sample_rate(250);
  small = vx_record(0.3, 'Progress', false);
  here = 'being written by vx_record in this session';
  there = 'being written by vx_record of process';
  cases = {
    'vx_save in this process', @(f) vx_save(small, f), here
    'vx_save, the name spelled another way', @(f) vx_save(small, respelled(f)), here
    'vx_repair in this process', @(f) vx_repair(f), here
    'a second vx_record in this process', @(f) vx_record(1, 'File', f, 'Overwrite', true, 'Progress', false), here
    'vx_save_bids of the run being recorded', ...
        @(f) vx_save_bids(small, root, 'Subject', '01', 'Task', 'rest', 'Format', 'BDF', 'Overwrite', true), ...
        'vx_save_bids: "'
    'vx_repair in another process', @(f) in_another_process(root, sprintf('vx_repair(''%s'');', f)), there
    'vx_record in another process', ...
        @(f) in_another_process(root, sprintf('vx_record(1, ''File'', ''%s'', ''Overwrite'', true);', f)), there
  };
  for n = 1:size(cases, 1)
    what = cases{n, 1};
    folder = fullfile(root, 'sub-01', 'eeg');
    if ~exist(folder, 'dir')
      mkdir(folder);
    end
    file = fullfile(folder, 'sub-01_task-rest_eeg.bdf');
    [rec, refused] = record_while(file, 2.5, cases{n, 2});
    expect_true(~isempty(refused), [what ': refused']);
    expect_equal(refused.identifier, 'vexora:file:inUse', [what ': identifier']);
    expect_true(~isempty(strfind(refused.message, cases{n, 3})), [what ': says who holds it: ' refused.message]);
    expect_true(~isempty(strfind(refused.message, 'wait until it ends')), [what ': says what to do']);
    expect_equal(rec.ended.reason, 'duration', [what ': the recording ran its whole length']);
    expect_equal(rec.file, file, [what ': and names its file']);
    back = vx_load(file);   % a warning here (an incomplete file) fails the test below
    expect_equal(back.sample, 0:rec.samples - 1, [what ': the file holds every sample the recording wrote']);
    expect_equal(back.duration, rec.duration, [what ': and is as long']);
    expect_true(~exist(lock_of(file), 'dir'), [what ': no lock left']);
  end
  expect_true(~exist(fullfile(root, 'sub-01', 'eeg', 'sub-01_task-rest_eeg.json'), 'file') && ...
              ~exist(fullfile(root, 'dataset_description.json'), 'file'), 'the refused BIDS save wrote nothing');
end

function name = respelled(file)
  [folder, name, extension] = fileparts(file);
  name = fullfile(folder, '.', [name extension]);
end

function write_lock(file, host, pid, age, token)
  % A lock as a writer of another process leaves it, AGE s old.
  folder = lock_of(file);
  mkdir(folder);
  now = unix_now();
  fid = fopen(fullfile(folder, 'owner'), 'w');
  fprintf(fid, 'holder=vx_record\nhost=%s\npid=%d\ntoken=%s\nsince=%.3f\ntime=%.3f\nfile=%s\n', host, pid, ...
          token, now - age, now - age, file);
  fclose(fid);
end

function t = unix_now()
  if exist('OCTAVE_VERSION', 'builtin')
    t = time();
  else
    t = posixtime(datetime('now', 'TimeZone', 'UTC'));
  end
end

function pid = a_dead_process()
  [~, text] = system('sh -c ''echo $$''');
  pid = str2double(strtrim(text));
end

function host = this_host()
  [~, host] = system('hostname');
  host = strtrim(host);
end

function locks_left_by_the_dead_are_taken_over()
  % Each row: a lock found beside the file before a recording begins (host,
  % process id, age in s; host '' for a lock folder without its owner) and
  % whether it holds. A lock that holds refuses the recording and stays; one
  % left by a writer that died is taken over, and gone once it ends.
  me = this_host();
  if exist('OCTAVE_VERSION', 'builtin')
    self = getpid();
  else
    self = feature('getpid');
  end
  cases = {
    'a process of this machine that is gone', me, a_dead_process(), 5, false
    'an earlier process with this one''s id', me, self, 5, false
    'a living process of this machine, silent too long', me, 1, 700, false
    'another machine, silent too long', 'elsewhere', 4242, 700, false
    'a lock without its owner', '', 0, 0, false
    'a living process of this machine', me, 1, 5, true
    'another machine, heard from lately', 'elsewhere', 4242, 5, true
  };
  root = scratch();
  cleanup = onCleanup(@() remove_folder(root));
  vx_connect('WREN-C40E');
  vx_set_sample_rate(250);
  for n = 1:size(cases, 1)
    what = cases{n, 1};
    file = fullfile(root, sprintf('case%d.edf', n));
    if isempty(cases{n, 2})
      mkdir(lock_of(file));
    else
      write_lock(file, cases{n, 2}, cases{n, 3}, cases{n, 4}, sprintf('left-%d', n));
    end
    if cases{n, 5}
      err = expect_error(@() vx_record(0.5, 'Progress', false, 'File', file), 'vexora:file:inUse');
      expect_true(~isempty(strfind(err.message, sprintf('process %d on %s', cases{n, 3}, cases{n, 2}))), ...
                  [what ': names the holder: ' err.message]);
      expect_true(exist(lock_of(file), 'dir') == 7 && ~exist(file, 'file'), [what ': lock and name left alone']);
      expect_error(@() vx_save(vx_record(0.2, 'Progress', false), file), 'vexora:file:inUse');
    else
      rec = vx_record(0.5, 'Progress', false, 'File', file);
      expect_equal(rec.ended.reason, 'duration', [what ': recorded']);
      expect_true(~exist(lock_of(file), 'dir'), [what ': the lock is gone afterwards']);
      back = vx_load(file);
      expect_equal(back.sample, 0:rec.samples - 1, [what ': the file holds the recording']);
    end
  end
end

function a_recording_that_cannot_start_leaves_no_lock()
  % Failures before and after the file is opened let go of the name.
  root = scratch();
  cleanup = onCleanup(@() remove_folder(root));
  vx_connect('WREN-C40E');
  file = fullfile(root, 'refused.bdf');
  vx_sim('fault', 'vx_eeg_manager_start_stream', 'status', 1);
  expect_error(@() vx_record(1, 'Progress', false, 'File', file), 'vexora:sdk:connection');
  vx_sim('clear_faults');
  vx_core_mex('stop_stream');   % the failed start left its callback registered
  expect_true(~exist(file, 'file') && ~exist(lock_of(file), 'dir'), 'neither file nor lock left');
  expect_error(@() vx_record(1, 'Progress', false, 'File', file, 'PatientId', char(200)), ...
               'vexora:mex:invalidArgument');
  expect_true(~exist(lock_of(file), 'dir'), 'a refused option leaves no lock');
  rec = vx_record(0.3, 'Progress', false, 'File', file, 'OnBlock', @(b, e) error('test:block', 'a bug'));
  expect_equal(rec.ended.reason, 'duration', 'an error of the block function does not end it');
  expect_true(~exist(lock_of(file), 'dir'), 'and the lock goes with the recording');
  expect_equal(numel(dir(root)), 3, 'the folder holds the file alone');
end

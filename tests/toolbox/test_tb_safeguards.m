function tests = test_tb_safeguards()
% TEST_TB_SAFEGUARDS  What keeps a user's work from harm, and says what happened.
%   No function that saves replaces an existing file unless told to; an
%   'At' time far from the connection's span is refused while every moment
%   of the stream is taken; a block of VX_READ given where a recording is
%   wanted is refused in words that say what to do; a recording
%   interrupted by Ctrl-C (SIGINT, in a process of its own) says what its
%   file kept and where.
  tests = {@no_saving_function_replaces_a_file_unless_told_to, @an_at_time_far_from_the_stream_is_refused, ...
           @a_block_is_refused_where_a_recording_is_wanted, @an_interrupted_recording_says_what_it_kept};
end

function no_saving_function_replaces_a_file_unless_told_to()
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  vx_connect('TERN-3F1A');
  rec = vx_record(0.5, 'Progress', false);
  study = fullfile(folder, 'study');
  cases = {
    % function, the file it writes, a call with options O
    'vx_save', fullfile(folder, 'saved.edf'), @(o) vx_save(rec, fullfile(folder, 'saved.edf'), o{:})
    'vx_record', fullfile(folder, 'recorded.bdf'), ...
        @(o) vx_record(0.5, 'File', fullfile(folder, 'recorded.bdf'), 'Progress', false, o{:})
    'vx_save_bids', fullfile(study, 'sub-01', 'eeg', 'sub-01_task-rest_eeg.vhdr'), ...
        @(o) vx_save_bids(rec, study, 'Subject', '01', 'Task', 'rest', o{:})
  };
  for k = 1:size(cases, 1)
    [name, file, save_it] = cases{k, :};
    save_it({});
    expect_true(isfile(file), [name ': the first save writes the file']);
    before = read_bytes(file);
    expect_error(@() save_it({}), 'vexora:file:exists');
    expect_equal(read_bytes(file), before, [name ': by default a second save refuses and touches nothing']);
    save_it({'Overwrite', true});
    expect_true(isfile(file), [name ': ''Overwrite'', true replaces it']);
  end
end

function an_at_time_far_from_the_stream_is_refused()
  before_connect = vx_clock();
  vx_connect('TERN-3F1A');
  before_start = vx_clock();
  vx_start();
  b = vx_read(1, 'Duration', 1);
  expect_true(b.available, 'the stream delivers');
  now_s = vx_clock();
  cases = {
    % what, T, refused
    'a moment before the connection', before_connect, false
    'a moment before the stream began', before_start, false
    'a moment of the stream', now_s - 0.5, false
    'now', now_s, false
    'a few seconds ahead', now_s + 5, false
    'an hour ahead', now_s + 3600, true
    'an hour before the connection', before_connect - 3600, true
    'a Unix time instead of the host clock', now_s + 1.7e9, true
  };
  for k = 1:size(cases, 1)
    [what, t, refused] = cases{k, :};
    if refused
      err = expect_error(@() vx_annotate(what, 'At', t), 'vexora:mex:invalidArgument');
      expect_true(~isempty(strfind(err.message, 'vx_clock')), [what ': the message says how to take a time']);
    else
      note = vx_annotate(what, 'At', t);
      expect_equal(note.text, {what}, [what ': taken']);
    end
  end
  vx_stop();
end

function a_block_is_refused_where_a_recording_is_wanted()
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  vx_connect('TERN-3F1A');
  vx_start();
  b = vx_read(1, 'Duration', 0.5);
  vx_stop();
  cases = {
    'vx_save', @() vx_save(b, fullfile(folder, 'block.edf'))
    'vx_to_eeglab', @() vx_to_eeglab(b)
    'vx_to_fieldtrip', @() vx_to_fieldtrip(b)
  };
  for k = 1:size(cases, 1)
    err = expect_error(cases{k, 2}, 'vexora:mex:invalidArgument');
    expect_true(~isempty(strfind(err.message, 'block of samples as vx_read returns it')), ...
                [cases{k, 1} ': says what it was given']);
    expect_true(~isempty(strfind(err.message, 'vx_record')), [cases{k, 1} ': and to record with vx_record']);
    expect_true(isempty(strfind(err.message, 'has no field')), [cases{k, 1} ': not a missing field']);
  end
  expect_true(~isfile(fullfile(folder, 'block.edf')), 'nothing is written');
end

function an_interrupted_recording_says_what_it_kept()
  if ispc() || ~exist('OCTAVE_VERSION', 'builtin')
    return;  % the interrupt below is a POSIX signal to an octave-cli of its own
  end
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
  file = fullfile(folder, 'session.bdf');
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  code = sprintf(['addpath(''%s''); addpath(''%s''); vx_connect(''TERN-3F1A''); ' ...
                  'vx_record(60, ''File'', ''%s'', ''Progress'', false);'], fullfile(root, 'toolbox'), ...
                 mex_folder(), file);
  [~, pid] = system(sprintf(['"%s" --no-gui --norc --no-history --quiet --eval "%s" > "%s" 2>&1 & ' ...
                             'echo $!'], fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), code, ...
                            fullfile(folder, 'log')));
  pid = str2double(pid);
  waited = tic();
  while ~isfile(file) && toc(waited) < 60
    pause(0.1);
  end
  expect_true(isfile(file), 'the recording started');
  pause(3);
  system(sprintf('kill -INT %d', pid));
  while system(sprintf('kill -0 %d 2>/dev/null', pid)) == 0 && toc(waited) < 120
    pause(0.1);
  end
  log = fileread(fullfile(folder, 'log'));
  said = regexp(log, 'vx_record: interrupted; ([0-9.]+) s kept in (\S+)', 'tokens', 'once');
  expect_true(~isempty(said), ['the interrupted recording says what it kept: ' log]);
  expect_equal(said{2}, file, 'and where');
  back = vx_load(file);
  expect_true(abs(str2double(said{1}) - back.duration) <= 0.05 + 1 / back.rate, ...
              sprintf('the seconds said (%s) are those the file holds (%.3f)', said{1}, back.duration));
  expect_true(back.duration >= 1, 'the file holds the seconds recorded before the interrupt');
end

% ---- helpers ----

function folder = mex_folder()
  % The folder the running tests' vx_core_mex comes from.
  folder = fileparts(which('vx_core_mex'));
end

function bytes = read_bytes(file)
  fid = fopen(file, 'r');
  bytes = fread(fid, Inf, '*uint8');
  fclose(fid);
end

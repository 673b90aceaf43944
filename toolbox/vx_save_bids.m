function info = vx_save_bids(recording, root, varargin)
% VX_SAVE_BIDS  Write a recording into a BIDS dataset, making or extending it.
%   VX_SAVE_BIDS(RECORDING, ROOT, 'Subject', SUB, 'Task', TASK) writes
%   RECORDING (as VX_RECORD or VX_LOAD returns it) as one EEG recording of
%   the BIDS dataset in the folder ROOT (made when missing):
%     ROOT/dataset_description.json, README   written when missing, kept
%                                             when there
%     ROOT/participants.tsv                   "sub-SUB" added when not
%                                             listed; other rows kept
%     ROOT/sub-SUB/[ses-SES/]eeg/ with the files of
%     sub-SUB[_ses-SES]_task-TASK[_acq-ACQ][_run-RUN] (RUN zero-padded to
%     two digits, "run-01", as MNE-BIDS names runs; in a dataset whose runs
%     are named "run-1", as the toolbox named them before, a run added
%     follows those names):
%       _eeg.vhdr/.vmrk/.eeg (BrainVision, IEEE float32), _eeg.edf (EDF+)
%           or _eeg.bdf (BDF+), as VX_SAVE writes them ('Format')
%       _eeg.json       TaskName, SamplingFrequency, PowerLineFrequency,
%                       EEGReference, SoftwareFilters ("n/a": the toolbox
%                       filters nothing), Manufacturer, ManufacturersModelName,
%                       DeviceSerialNumber, SoftwareVersions (the firmware),
%                       the channel counts (EEGChannelCount; MiscChannelCount
%                       for the motion sensors and the counter),
%                       RecordingDuration (s), RecordingType
%       _channels.tsv   name, type (EEG, ACCEL, GYRO, SYSCLOCK for the
%                       counter, MISC), units, status ("good"; "bad" for
%                       the rows the signal check finds poor or bad, "n/a"
%                       for those it cannot judge, with the reason in
%                       status_description: RECORDING.quality, or
%                       VX_SIGNAL_QUALITY of its samples)
%       _events.tsv     onset (s), duration (s), sample (position from 0)
%                       and trial_type: each annotation on its sample, each
%                       run of lost samples ("BAD lost samples: K (T ms)")
%                       and reconnect gap ("BAD reconnect gap: T s") as a
%                       row of its own, and an EDF+ file's end padding
%       _events.json    "ClockFit": the fitted clock's state (VX_CLOCK_FIT's
%                       fields, one per stream) that placed the events, when
%                       RECORDING has a clock_fit (the BIDS validator
%                       refuses keys of its own in _eeg.json)
%     and, where the 10-20 system places the EEG rows' sites,
%     sub-SUB[_ses-SES][_acq-ACQ]_electrodes.tsv (idealised positions on a
%     sphere, mm) with its _coordsystem.json.
%   An electrodes file applies to every run whose name holds all its
%   entities (BIDS's inheritance principle) and lists exactly the EEG rows
%   of each, in their order (readers such as EEGLAB's BIDS importer take
%   its rows by position). Runs of a session share it when their
%   electrodes are the same; a session recorded with different headsets
%   needs 'Acquisition' (the model, say) for each headset's runs, so each
%   has its own. A save that would leave a run with another run's
%   electrodes file is refused before anything is written
%   ('vexora:file:exists'): a run of other electrodes than the file that
%   applies to it lists (unless it replaces the only run that file
%   describes: then the file is replaced too), a run with 'Acquisition' in
%   a session whose electrodes file has none, or one without in a session
%   whose runs have one.
%   Other subjects, sessions and runs in ROOT stay as they are; a run
%   already there (its data file in any of the formats) is refused
%   ('vexora:file:exists') unless 'Overwrite' is true, which replaces it,
%   also a data file of another format.
%
%   A save is whole or not at all: every file is written first into a
%   hidden staging folder inside ROOT (removed before the call returns),
%   then moved into place by renames, the run first (a subject, session
%   or eeg folder new to the dataset whole; a run replaced is moved aside
%   first), the shared files (electrodes, participants.tsv) last, each
%   renamed over its name in one step. A failure on the way (a full disk,
%   a folder in the way) or an interrupt (Ctrl-C) undoes the renames made,
%   so ROOT is as it was, with no file or folder of the save left, and the
%   same call succeeds once the cause is gone.
%   A run whose data file a recording is writing (VX_RECORD into the
%   dataset) is refused with 'vexora:file:inUse' before anything is
%   written, 'Overwrite' or not.
%
%   A recording written as it happens (VX_RECORD with 'File') holds its
%   samples in its file: its data file goes into the dataset as it is
%   (copied, in its own format) unless 'Format' names another, and the
%   sidecars come from the recording struct and the file together.
%
%   INFO = VX_SAVE_BIDS(...) returns root, stem (the files' name before
%   _eeg), folder, data_file, files (every file written) and data (the
%   data file's INFO as VX_SAVE returns it).
%
%   Options (names in any letter case):
%     'Subject'             the subject's label, letters and digits only
%                           (required; "01" gives sub-01)
%     'Task'                the task's label, letters and digits only
%                           (required; also TaskName)
%     'Session'             the session's label ('' default: none)
%     'Acquisition'         the acq- label, letters and digits ('' default:
%                           none): give each headset's runs of a session
%                           its own (its model), so each has its own
%                           electrodes file
%     'Run'                 the run's index, a whole number from 1 ([]
%                           default: none)
%     'Format'              'BrainVision' (default; BIDS's recommended,
%                           32-bit floats), 'EDF' or 'BDF'
%     'PowerLineFrequency'  the mains frequency where it was recorded, Hz
%                           (50 or 60; default "n/a": the headset does not
%                           report it)
%     'EEGReference'        the reference's description (default "n/a")
%     'DatasetName'         Name in dataset_description.json of a new
%                           dataset (default 'vx recordings')
%     'Overwrite'           true replaces a run already there (default
%                           false)
%
%   Errors:
%     vexora:mex:invalidArgument  RECORDING malformed, ROOT not a text, a
%                                 missing Subject or Task, a label that is
%                                 not letters and digits, a bad option
%     vexora:file:inUse           a recording (or a save) of this or another
%                                 process is writing the run's data file
%     vexora:file:exists          the run is there and 'Overwrite' is false;
%                                 or an electrodes file of the session would
%                                 describe the run, or another run, with
%                                 electrodes it does not have (give
%                                 'Acquisition')
%     vexora:file:openFailed, vexora:file:writeFailed  as VX_SAVE; also
%                                 a rename into the dataset that fails (a
%                                 folder in the way): the dataset is put
%                                 back as it was
%     vexora:file:unreadable, vexora:file:badFormat  the recording's file,
%                                 or the dataset's participants.tsv, cannot
%                                 be read
%   Should putting the dataset back fail too, the warning
%   'vexora:file:restoreFailed' names the hidden folder in ROOT that holds
%   what it held.
%
%   Example:
%     vx_connect();
%     rec = vx_record(60, 'Annotations', {10, 'eyes closed'; 40, 'eyes open'});
%     vx_save_bids(rec, 'study', 'Subject', '01', 'Task', 'rest', ...
%                  'PowerLineFrequency', 50);
%     vx_save_bids(rec, 'study', 'Subject', '02', 'Task', 'rest', 'Run', 2);
%     % two headsets in one session: each its own acq- label
%     vx_save_bids(rec, 'study', 'Subject', '03', 'Session', '1', 'Task', 'rest', ...
%                  'Acquisition', 'TERN', 'Run', 1);
%
%   See also VX_SAVE, VX_RECORD, VX_LOAD, VX_TO_EEGLAB, VX_TO_FIELDTRIP.
  if nargin < 2
    check_misuse('vx_save_bids', 'give a recording and the dataset''s folder.');
  end
  formats = format_table('bids');
  % name, default, check
  r = check_options('vx_save_bids', {
    'Subject',            '',               @(v) label('Subject', v)
    'Task',               '',               @(v) label('Task', v)
    'Session',            '',               @(v) label('Session', v)
    'Acquisition',        '',               @(v) label('Acquisition', v)
    'Run',                [],               {'count', 1, 9999}
    'Format',             '',               {'choice', {formats.bids}}
    'PowerLineFrequency', [],               {'member', [50, 60]}
    'EEGReference',       'n/a',            {'text'}
    'DatasetName',        'vx recordings',  {'text'}
    'Overwrite',          false,            {'flag'}
  }, varargin);
  root = check_value('vx_save_bids', 'ROOT', root, 'text');
  if isempty(r.Subject) || isempty(r.Task)
    check_misuse('vx_save_bids', 'give ''Subject'' and ''Task'', each letters and digits only.');
  end
  recording_check(recording);
  [source, copy_from, format] = data_source(recording, r.Format);

  levels = {['sub-' r.Subject]};
  stem = levels{1};
  if ~isempty(r.Session)
    levels{end + 1} = ['ses-' r.Session];
    stem = [stem '_ses-' r.Session];
  end
  place = stem;   % electrodes and coordinates belong to the subject (and session), not the run
  stem = [stem '_task-' r.Task];
  if ~isempty(r.Acquisition)
    % One headset's runs of a session: their own electrodes file.
    stem = [stem '_acq-' r.Acquisition];
    place = [place '_acq-' r.Acquisition];
  end
  if ~isempty(r.Run)
    stem = [stem '_run-' bids_run_label(root, r.Run)];
  end
  levels{end + 1} = 'eeg';
  folder = fullfile(root, levels{:});
  chosen = formats(strcmp({formats.bids}, format));
  data_name = [stem '_eeg' chosen.extension];
  data_file = fullfile(folder, data_name);
  % A run has one data file: one there in any format is the run.
  others = fullfile(folder, strcat([stem '_eeg'], [{formats.extension}, formats.companions]));
  there = others(cellfun(@(f) exist(f, 'file') == 2, others));
  for k = 1:numel(there)
    file_in_use('vx_save_bids', there{k});   % a run being recorded is neither replaced nor deleted
  end
  file_in_use('vx_save_bids', data_file);
  if ~r.Overwrite && ~isempty(there)
    error('vexora:file:exists', '"%s" exists already; give ''Overwrite'', true to replace the run.', there{1});
  end

  % The session's electrodes files must each describe exactly the runs
  % they apply to, this one included: checked before anything is written.
  [rows, coordsystem] = bids_electrodes(source);
  bids_electrodes_apply(folder, place, stem, rows, {formats.extension}, recording_model(recording));

  % Every file is written into a staging folder inside ROOT first; only
  % then does the dataset change, by renames, which need no room on the
  % disk: the run (a folder new to the dataset whole), then the shared
  % files. A failure or an interrupt on the way undoes the renames made
  % (BIDS_STAGE_SETTLE), so the dataset is as it was and a retry can
  % succeed.
  stage = bids_stage(root);
  cleanup = onCleanup(@() bids_stage_settle(stage));
  make_folder(stage.replaced);   % with ROOT and its missing parents
  staged = fullfile(stage.folder, levels{:});
  make_folder(staged);
  shared = bids_dataset(root, r.Subject, r.DatasetName);
  shared = [shared(:, 1), cellfun(@(f) in_folder(stage.folder, f), shared(:, 1), 'UniformOutput', false), ...
            shared(:, 2)];   % its name, its name staged, its bytes
  if isempty(copy_from)
    data = vx_save(source, fullfile(staged, data_name));
  else
    data = copy_file(copy_from, fullfile(staged, data_name), data_file, recording);
  end
  run = [{data_name}, strcat([stem '_eeg'], chosen.companions)];
  duration = data_duration(source, data);
  options = struct('power_line', r.PowerLineFrequency, 'reference', r.EEGReference);
  [channel_header, channel_rows] = bids_channels(source);
  [event_header, event_rows] = bids_events(source, data.padding_samples);
  texts = {
    [stem '_eeg.json'],      [text_json(bids_sidecar(source, r.Task, options, duration)) sprintf('\n')]
    [stem '_channels.tsv'],  text_tsv(channel_header, channel_rows)
    [stem '_events.tsv'],    text_tsv(event_header, event_rows)
  };
  fit = bids_clock_fit(source);
  if ~isempty(fit)
    texts(end + 1, :) = {[stem '_events.json'], [text_json(struct('ClockFit', {fit})) sprintf('\n')]};
  end
  places = {};
  if ~isempty(rows)
    places = {[place '_electrodes.tsv']; [place '_coordsystem.json']};
    texts = [texts; places, {text_tsv({'name', 'x', 'y', 'z'}, rows)
                             [text_json(coordsystem) sprintf('\n')]}];
  end
  for k = 1:size(texts, 1)
    file_write_bytes(fullfile(staged, texts{k, 1}), text_utf8(texts{k, 2}), fullfile(folder, texts{k, 1}));
  end
  for k = 1:size(shared, 1)
    file_write_bytes(shared{k, 2}, shared{k, 3}, shared{k, 1});
  end
  % Copies of the shared files a rename will replace, to undo it with.
  kept_places = cellfun(@(f) bids_stage_keep(stage, fullfile(folder, f)), places, 'UniformOutput', false);
  kept_shared = cellfun(@(f) bids_stage_keep(stage, f), shared(:, 1), 'UniformOutput', false);
  run = [run, reshape(texts(~ismember(texts(:, 1), places), 1), 1, [])];

  new = find(cellfun(@(f) exist(fullfile(root, f), 'dir') ~= 7, cumulative(levels)), 1);
  if ~isempty(new)
    % The subject, session or eeg folder is new: it goes in whole.
    into = fullfile(levels{1:new});
    bids_stage_move(stage, fullfile(stage.folder, into), fullfile(root, into));
  else
    % Into the run's folder: the run replaced ('Overwrite', also its files
    % of another format, and any file of the run's names) is moved aside
    % first; the subject's shared electrodes come last.
    old = [fullfile(folder, run), others, ...
           fullfile(folder, strcat(stem, {'_eeg.json', '_channels.tsv', '_events.tsv', '_events.json'}))];
    old = unique(old(cellfun(@(f) exist(f, 'file') == 2, old)));
    for k = 1:numel(old)
      [~, name, extension] = fileparts(old{k});
      bids_stage_move(stage, old{k}, fullfile(stage.replaced, [name extension]));
    end
    for k = 1:numel(run)
      bids_stage_move(stage, fullfile(staged, run{k}), fullfile(folder, run{k}));
    end
    for k = 1:numel(places)
      replace(stage, fullfile(staged, places{k}), fullfile(folder, places{k}), kept_places{k});
    end
  end
  for k = 1:size(shared, 1)
    replace(stage, shared{k, 2}, shared{k, 1}, kept_shared{k});
  end
  stage.journal('committed') = true;
  % The staging folder removed here rather than by the onCleanup alone:
  % Octave ends a cleanup an interrupt arrives in, while an interrupt
  % here still leaves the rest to the onCleanup.
  bids_stage_settle(stage);

  files = [shared(:, 1)', {data_file}, fullfile(folder, texts(:, 1)')];
  if nargout > 0
    info = struct('root', root, 'stem', stem, 'folder', folder, 'data_file', data_file, 'files', {files}, ...
                  'data', data);
  end
end

function value = label(name, value)
  % BIDS labels are letters and digits only, so a label cannot reach
  % outside the dataset's folder or break a file name apart.
  value = check_value('vx_save_bids', name, value, 'path');
  if ~isempty(value) && isempty(regexp(value, '^[A-Za-z0-9]+$', 'once'))
    check_misuse('vx_save_bids', '%s must be letters and digits only, as BIDS labels are ("%s").', name, value);
  end
end

function [source, copy_from, format] = data_source(recording, format)
  % The recording with its samples; a recording kept in its file only is
  % completed from the file, which is copied as it is when its format is
  % the one asked for.
  source = recording;
  copy_from = '';
  kept_in_file = isempty(recording.sample) && isfield(recording, 'file') && ischar(recording.file) && ...
                 ~isempty(recording.file);
  if ~kept_in_file
    if isempty(recording.sample)
      check_misuse('vx_save_bids', 'RECORDING holds no samples and names no file that holds them.');
    end
    if isempty(format)
      format = 'BrainVision';
    end
    return;
  end
  own = format_of('vx_save_bids', recording.file, 'bids');
  own = own.bids;
  if isempty(format)
    format = own;
  end
  back = vx_load(recording.file);
  source.data = back.data;
  source.sample = back.sample;
  source.time = back.time;
  source.gaps = back.gaps;   % with the file's own texts
  % Copied only with the writer's account of it (its records and padding);
  % a file whose writer failed is written anew from what it holds.
  if strcmp(format, own) && isfield(recording, 'file_info') && isstruct(recording.file_info)
    copy_from = recording.file;
  end
end

function data = copy_file(from, staged, to, recording)
  % Into the staging folder, checked on disk: a copy cut short by a full
  % disk is a failed save.
  [ok, message] = copyfile(from, staged);
  listing = dir(staged);
  if ~ok || numel(listing) ~= 1 || listing.bytes ~= file_size(from)
    error('vexora:file:writeFailed', 'Cannot copy "%s" to "%s": %s', from, to, ...
          [message ' (the copy on disk is short: disk full?)']);
  end
  data = recording.file_info;
end

function bytes = file_size(file)
  listing = dir(file);
  bytes = listing.bytes;
end

function file = in_folder(folder, file)
  [~, name, extension] = fileparts(file);
  file = fullfile(folder, [name extension]);
end

function paths = cumulative(levels)
  % sub-S, sub-S/ses-X, sub-S/ses-X/eeg
  paths = cell(size(levels));
  for k = 1:numel(levels)
    paths{k} = fullfile(levels{1:k});
  end
end

function replace(stage, staged, target, kept)
  % A shared file renamed over its name; its kept copy (BIDS_STAGE_KEEP)
  % undoes it. A file new to the dataset is undone by moving it back.
  if isempty(kept)
    bids_stage_move(stage, staged, target);
  else
    bids_stage_move(stage, staged, target, {kept, target});
  end
end

function duration = data_duration(source, data)
  % The data file's span: whole data records for EDF+ and BDF+.
  if isfinite(data.records)
    duration = data.records * data.record_duration;
  else
    duration = (double(source.sample(end)) + 1) / source.rate;
  end
end

function model = recording_model(recording)
  % The headset's model as an acq- label (letters and digits), for messages.
  model = '';
  if isfield(recording, 'device') && isstruct(recording.device) && isfield(recording.device, 'model') && ...
     ischar(recording.device.model)
    model = regexprep(recording.device.model, '[^A-Za-z0-9]', '');
  end
end

function make_folder(folder)
  if exist(folder, 'dir') ~= 7
    [ok, message] = mkdir(folder);
    if ~ok
      error('vexora:file:openFailed', 'Cannot make the folder "%s": %s', folder, message);
    end
  end
end

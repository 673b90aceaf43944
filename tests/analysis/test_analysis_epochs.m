function tests = test_analysis_epochs()
% TEST_ANALYSIS_EPOCHS  One recording with lost samples and a reconnect gap, epoched by EEGLAB, FieldTrip and MNE.
%   The epochs around its stimuli that cross no discontinuity, and only
%   those, exist in EEGLAB (pop_epoch of vx_to_eeglab's structure and of
%   the .set through pop_loadset), in FieldTrip (ft_definetrial,
%   ft_redefinetrial and ft_timelockanalysis of vx_to_fieldtrip's output;
%   ft_definetrial, ft_rejectartifact and ft_read_data of the .vhdr and
%   the .edf) and in MNE-Python (mne.Epochs of the .edf, .vhdr and .set),
%   with the same average.
  tests = {@every_tool_keeps_the_same_epochs_with_the_same_average, ...
           @fieldtrip_takes_the_raw_data_without_a_warning, ...
           @fieldtrip_reads_the_events_where_vx_to_fieldtrip_puts_them, ...
           @eeglab_set_file_round_trip_keeps_the_grid};
end

function every_tool_keeps_the_same_epochs_with_the_same_average()
  % FieldTrip's trials of vx_to_fieldtrip's structure are the reference;
  % EEGLAB (the structure and the .set, with its data inside and in an
  % .fdt), FieldTrip's readers (.vhdr, .edf)
  % and MNE-Python (.edf, .vhdr, .set) must keep the epochs of the same
  % stimuli, with the same average to the resolution of what each read.
  f = analysis_fixture();
  rec = f.recording;
  stimuli = rec.annotations.sample(strcmp(rec.annotations.text, 'stim'));
  span = round(f.window(1) * rec.rate):round(f.window(2) * rec.rate) - 1;   % EEGLAB's points of an epoch
  whole = arrayfun(@(s) all(ismember(s + span, rec.sample)), stimuli);
  expect_true(any(~whole) && any(whole), 'the fixture has epochs across a discontinuity and epochs clear of one');
  [kept, average] = fieldtrip_from_structure(rec, f.window, span, stimuli);
  expect_equal(kept, stimuli(whole), 'FieldTrip: a trial for exactly the stimuli clear of a discontinuity');
  files = struct();
  for ending = {'edf', 'vhdr', 'set'}
    files.(ending{1}) = fullfile(f.work, ['epochs.' ending{1}]);
    info.(ending{1}) = vx_save(rec, files.(ending{1}));
  end
  % the .set vx_save writes past a MAT-file's bound: its data in its .fdt
  save_set_with_fdt(rec, fullfile(f.work, 'epochs_fdt.set'));
  counter = strcmp(rec.channels.kinds, 'counter');
  rows = true(size(counter));
  [folder, name] = fileparts(files.set);
  % what each tool read, the rows compared, and the resolution of the values it read
  results = {eeglab_epochs(eeg_checkset(vx_to_eeglab(rec)), f.window), 'EEGLAB (vx_to_eeglab)', rows, []
             eeglab_epochs(pop_loadset('filename', [name '.set'], 'filepath', folder), f.window), ...
             'EEGLAB (pop_loadset)', rows, []
             eeglab_epochs(pop_loadset('filename', 'epochs_fdt.set', 'filepath', folder), f.window), ...
             'EEGLAB (pop_loadset of a .set with its .fdt)', rows, []
             fieldtrip_from_file(files.vhdr, 'Comment', f.window, span), 'FieldTrip (ft_read_data of the .vhdr)', ...
             rows, []
             % FieldTrip's EDF reader ignores the offset, which only the counter's range has
             fieldtrip_from_file(files.edf, 'annotation', f.window, span), 'FieldTrip (ft_read_data of the .edf)', ...
             ~counter, info.edf.quantisation'
             mne_epochs(files.edf, rec, f, span, false), 'MNE (read_raw_edf)', rows, info.edf.quantisation'
             mne_epochs(files.vhdr, rec, f, span, false), 'MNE (read_raw_brainvision)', rows, []
             mne_epochs(files.set, rec, f, span, true), 'MNE (read_raw_eeglab)', rows, []};
  for k = 1:size(results, 1)
    got = results{k, 1};
    what = results{k, 2};
    expect_equal(got.positions, stimuli(whole), [what ': the epochs of exactly the stimuli clear of a discontinuity']);
    if numel(got.positions) ~= sum(whole)
      continue;
    end
    expect_equal(size(got.average), size(average), [what ': channels by the epoch''s points']);
    allowed = results{k, 4};
    if isempty(allowed)
      % float32 (EEGLAB's data, BrainVision's file): each row to the
      % resolution of its largest value
      allowed = 2 * double(eps(single(got.largest)));
    end
    r = results{k, 3};
    difference = max(abs(got.average(r, :) - average(r, :)), [], 2);
    expect_true(all(difference <= allowed(r)), sprintf(['%s: the average equals FieldTrip''s to the ' ...
                'resolution read (largest difference %g, allowed %g)'], what, max(difference), max(allowed(r))));
  end
end

function [kept, average] = fieldtrip_from_structure(rec, window, span, stimuli)
  % The trials ft_definetrial finds in vx_to_fieldtrip's events, each cut
  % from the run of samples that holds it, and their average. (ft_redefinetrial
  % with cfg.trl reads through ft_fetch_data, whose inputParser use Octave 7
  % does not follow.) A trial no run holds crosses a discontinuity.
  [data, event] = vx_to_fieldtrip(rec);
  cfg = struct('hdr', data.hdr, 'event', event, 'representation', 'numeric', ...
               'trialdef', struct('eventtype', 'annotation', 'eventvalue', 'stim', 'prestim', -window(1), ...
                                  'poststim', window(2)));
  cfg = ft_definetrial(cfg);
  expect_equal(cfg.trl(:, 1)' - span(1), stimuli + 1, 'ft_definetrial: a trial at every stimulus');
  parts = {};
  kept = [];
  for t = 1:size(cfg.trl, 1)
    k = find(data.sampleinfo(:, 1) <= cfg.trl(t, 1) & data.sampleinfo(:, 2) >= cfg.trl(t, 2));
    if isempty(k)
      continue;
    end
    first = cfg.trl(t, 1) - data.sampleinfo(k, 1) + 1;
    part = ft_redefinetrial(struct('trials', k, 'begsample', first, 'endsample', first + numel(span) - 1), data);
    parts{end + 1} = ft_redefinetrial(struct('offset', -stimuli(t)), part); %#ok<AGROW>
    kept(end + 1) = stimuli(t); %#ok<AGROW>
  end
  timelock = ft_timelockanalysis(struct(), ft_appenddata(struct('keepsampleinfo', 'no'), parts{:}));
  average = timelock.avg;
end

function out = eeglab_epochs(EEG, window)
  % pop_epoch around the stimuli: each epoch's stimulus (its position on the
  % recording's grid, from urevent) and the average.
  epochs = pop_epoch(EEG, {'stim'}, window);
  out.positions = zeros(1, epochs.trials);
  for e = 1:epochs.trials
    % an epoch's fields are cells, or numbers for an epoch of one event
    latency = epochs.epoch(e).eventlatency;
    original = epochs.epoch(e).eventurevent;
    if iscell(latency)
      latency = [latency{:}];
      original = [original{:}];
    end
    out.positions(e) = epochs.urevent(original(latency == 0)).latency - 1;
  end
  % EEGLAB keeps its data as float32 (eeg_checkset's default)
  out.average = mean(double(epochs.data), 3);
  out.largest = max(max(abs(double(epochs.data)), [], 3), [], 2);
end

function out = fieldtrip_from_file(file, type, window, span)
  % FieldTrip's way with a file: ft_definetrial on its events, the trials
  % over its "BAD ..." spans rejected as artifacts (ft_rejectartifact), the
  % others read by ft_read_data. (ft_preprocessing of a BrainVision file
  % stops in Octave in FieldTrip's stand-in of startsWith, which takes no
  % cell of patterns.)
  cfg = struct('dataset', file, 'representation', 'numeric', ...
               'trialdef', struct('eventtype', type, 'eventvalue', 'stim', 'prestim', -window(1), ...
                                  'poststim', window(2)));
  cfg = ft_definetrial(cfg);
  event = ft_read_event(file);
  values = cellfun(@num2str, {event.value}, 'UniformOutput', false);
  bad = event(strncmp(values, 'BAD', 3));
  cfg.artfctdef.bad.artifact = [[bad.sample]', [bad.sample]' + [bad.duration]' - 1];
  cfg = ft_rejectartifact(cfg);
  header = ft_read_header(file);
  out.positions = cfg.trl(:, 1)' - span(1) - 1;
  total = 0;
  out.largest = 0;
  for t = 1:size(cfg.trl, 1)
    trial = ft_read_data(file, 'header', header, 'begsample', cfg.trl(t, 1), ...
                         'endsample', cfg.trl(t, 1) + numel(span) - 1, 'chanindx', 1:header.nChans);
    total = total + trial;
    out.largest = max(out.largest, max(abs(trial), [], 2));
  end
  out.average = total / size(cfg.trl, 1);
end

function out = mne_epochs(file, rec, f, span, eeglab_file)
  % mne.Epochs with reject_by_annotation (mne_epochs.py): its epochs'
  % stimuli on the recording's grid (a .set holds only the samples that
  % arrived), their average and each row's largest value.
  here = fileparts(mfilename('fullpath'));
  result = [file '.epochs.json'];
  command = sprintf('/usr/bin/python3 -B "%s" "%s" stim %.17g %d "%s" 2>&1', fullfile(here, 'mne_epochs.py'), ...
                    file, f.window(1), numel(span), result);
  [status, output] = system(command);
  expect_equal(status, 0, ['mne_epochs.py ' file ': ' output]);
  read = jsondecode(fileread(result));
  expect_equal(read.labels', rec.channels.labels, ['MNE ' file ': the channels in order']);
  out.positions = reshape(read.samples, 1, []);
  if eeglab_file
    out.positions = rec.sample(out.positions + 1);
  end
  out.average = read.average;
  out.largest = read.largest;
end

function fieldtrip_takes_the_raw_data_without_a_warning()
  f = analysis_fixture();
  [data, event] = vx_to_fieldtrip(f.recording);
  % FieldTrip warns through warning(): lastwarn sees it, even when shown to no one.
  state = warning('off', 'all');
  restore = onCleanup(@() warning(state));
  cases = {'as returned', data, 0
           'with an event field', setfield(data, 'event', event), 1};
  for k = 1:size(cases, 1)
    lastwarn('');
    given = cases{k, 2};
    % what FieldTrip prints beside a warning (the whole structure) stays out of the log
    shown = evalc('checked = ft_checkdata(given, ''datatype'', ''raw'', ''feedback'', ''no'');'); %#ok<NASGU>
    message = lastwarn();
    if cases{k, 3} == 0
      expect_true(isempty(message), sprintf('ft_checkdata %s: no warning (got "%s")', cases{k, 1}, message));
      expect_equal(checked.trial, data.trial, 'ft_checkdata keeps the trials');
      lastwarn('');
      ft_preprocessing(struct('demean', 'yes'), data);
      message = lastwarn();
      expect_true(isempty(message), sprintf('ft_preprocessing: no warning (got "%s")', message));
    else
      % the check above can fail: the field earlier versions put there warns
      expect_true(~isempty(strfind(message, 'dimord')), sprintf('ft_checkdata %s warns: "%s"', cases{k, 1}, message));
    end
  end
end

function fieldtrip_reads_the_events_where_vx_to_fieldtrip_puts_them()
  % ft_read_event of the .vhdr and the .edf: the fields of vx_to_fieldtrip's
  % events, and the stimuli on the same samples.
  f = analysis_fixture();
  [~, event] = vx_to_fieldtrip(f.recording);
  expect_true(isfield(event, 'timestamp'), 'vx_to_fieldtrip''s events have the timestamp ft_read_event gives');
  stim = @(e) [e(strcmp(cellfun(@num2str, {e.value}, 'UniformOutput', false), 'stim')).sample];
  expect_equal(stim(event), f.recording.annotations.sample + 1, 'vx_to_fieldtrip: the stimuli at position + 1');
  for ending = {'.vhdr', '.edf'}
    file = fullfile(f.work, ['events' ending{1}]);
    vx_save(f.recording, file);
    read = ft_read_event(file);
    missing = setdiff(fieldnames(read), fieldnames(event));
    expect_true(isempty(missing), ['vx_to_fieldtrip''s events have every field of ft_read_event''s of the ' ...
                                   ending{1} ': missing ' strjoin(missing', ', ')]);
    expect_equal(stim(read), stim(event), ['ft_read_event of the ' ending{1} ': the stimuli on the same samples']);
  end
end

function eeglab_set_file_round_trip_keeps_the_grid()
  % vx_save to .set, EEGLAB's pop_loadset and pop_saveset, vx_load: every
  % sample on its position, the marks and the stimuli where they were.
  f = analysis_fixture();
  rec = f.recording;
  first = fullfile(f.work, 'trip.set');
  vx_save(rec, first);
  EEG = pop_loadset('filename', 'trip.set', 'filepath', f.work);
  expect_equal(EEG.pnts, numel(rec.sample), 'EEGLAB holds only the samples that arrived');
  expect_equal(sum(strcmp({EEG.event.type}, 'boundary')), 2, 'a boundary at each discontinuity');
  pop_saveset(EEG, 'filename', 'again.set', 'filepath', f.work, 'savemode', 'onefile');
  for file = {first, fullfile(f.work, 'again.set')}
    back = vx_load(file{1});
    expect_equal(back.sample, rec.sample, [file{1} ': every sample on its position']);
    expect_true(max(max(abs(back.data - rec.data))) < 1e-3, [file{1} ': the values']);
    expect_equal(back.annotations.sample, rec.annotations.sample, [file{1} ': the stimuli on their samples']);
    expect_equal(back.gaps.samples, 150, [file{1} ': the reconnect gap']);
    expect_equal(back.drops.samples, 10, [file{1} ': the lost samples']);
  end
end

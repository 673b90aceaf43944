function tests = test_analysis_epochs()
% TEST_ANALYSIS_EPOCHS  One recording with lost samples and a reconnect gap, epoched by EEGLAB and FieldTrip.
%   The epochs around its stimuli that cross no discontinuity, and only
%   those, exist in EEGLAB (pop_epoch of vx_to_eeglab's structure and of
%   the .set through pop_loadset) and in FieldTrip (ft_definetrial,
%   ft_redefinetrial and ft_timelockanalysis of vx_to_fieldtrip's output),
%   with the same average.
  tests = {@eeglab_and_fieldtrip_keep_the_same_epochs_with_the_same_average, ...
           @fieldtrip_takes_the_raw_data_without_a_warning, ...
           @fieldtrip_reads_the_events_where_vx_to_fieldtrip_puts_them, ...
           @eeglab_set_file_round_trip_keeps_the_grid};
end

function eeglab_and_fieldtrip_keep_the_same_epochs_with_the_same_average()
  f = analysis_fixture();
  rec = f.recording;
  rate = rec.rate;
  stimuli = rec.annotations.sample(strcmp(rec.annotations.text, 'stim'));
  span = round(f.window(1) * rate):round(f.window(2) * rate) - 1;   % EEGLAB's points of an epoch
  whole = arrayfun(@(s) all(ismember(s + span, rec.sample)), stimuli);
  expect_true(any(~whole) && any(whole), 'the fixture has epochs across a discontinuity and epochs clear of one');
  % FieldTrip: the trials ft_definetrial finds in vx_to_fieldtrip's events
  [data, event] = vx_to_fieldtrip(rec);
  cfg = struct('hdr', data.hdr, 'event', event, 'representation', 'numeric', ...
               'trialdef', struct('eventtype', 'annotation', 'eventvalue', 'stim', 'prestim', -f.window(1), ...
                                  'poststim', f.window(2)));
  cfg = ft_definetrial(cfg);
  expect_equal(cfg.trl(:, 1)' - span(1), stimuli + 1, 'ft_definetrial: a trial at every stimulus');
  % Each trial is cut from the run of samples that holds it (ft_redefinetrial
  % with cfg.trl reads through ft_fetch_data, whose inputParser use Octave 7
  % does not follow); a trial no run holds crosses a discontinuity.
  parts = {};
  made = false(1, numel(stimuli));
  for t = 1:size(cfg.trl, 1)
    k = find(data.sampleinfo(:, 1) <= cfg.trl(t, 1) & data.sampleinfo(:, 2) >= cfg.trl(t, 2));
    if isempty(k)
      continue;
    end
    first = cfg.trl(t, 1) - data.sampleinfo(k, 1) + 1;
    part = ft_redefinetrial(struct('trials', k, 'begsample', first, 'endsample', first + numel(span) - 1), data);
    parts{end + 1} = ft_redefinetrial(struct('offset', -stimuli(t)), part); %#ok<AGROW>
    made(t) = true;
  end
  expect_equal(made, whole, 'FieldTrip: a trial for exactly the stimuli clear of a discontinuity');
  average = ft_timelockanalysis(struct(), ft_appenddata(struct('keepsampleinfo', 'no'), parts{:}));
  % EEGLAB: from the structure and from the .set file
  file = fullfile(f.work, 'epochs.set');
  vx_save(rec, file);
  [folder, name, extension] = fileparts(file);
  sources = {'vx_to_eeglab', eeg_checkset(vx_to_eeglab(rec))
             'pop_loadset', pop_loadset('filename', [name extension], 'filepath', folder)};
  for k = 1:size(sources, 1)
    epochs = pop_epoch(sources{k, 2}, {'stim'}, f.window);
    what = sprintf('EEGLAB (%s)', sources{k, 1});
    expect_equal(size(epochs.data, 3), sum(whole), [what ': one epoch per stimulus clear of a discontinuity']);
    locked = zeros(1, epochs.trials);
    for e = 1:epochs.trials
      % an epoch's fields are cells, or numbers for an epoch of one event
      latency = epochs.epoch(e).eventlatency;
      original = epochs.epoch(e).eventurevent;
      if iscell(latency)
        latency = [latency{:}];
        original = [original{:}];
      end
      locked(e) = epochs.urevent(original(latency == 0)).latency - 1;
    end
    expect_equal(locked, stimuli(whole), [what ': the epochs of those stimuli']);
    expect_equal(epochs.times, span * (1000 / rate), [what ': the epoch''s times']);
    % EEGLAB keeps its data as float32 (eeg_checkset's default): each row
    % agrees to float32's resolution of that row's largest value.
    difference = max(abs(mean(double(epochs.data), 3) - average.avg), [], 2);
    allowed = 2 * double(eps(single(max(max(abs(double(epochs.data)), [], 3), [], 2))));
    expect_true(all(difference <= allowed), sprintf(['%s: the average equals FieldTrip''s to float32 ' ...
                'resolution (largest difference %g, allowed %g)'], what, max(difference), max(allowed)));
  end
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
  % ft_read_event of the .vhdr: the same fields (and a timestamp) and the
  % stimuli on the same samples. (FieldTrip's EDF reader stops in Octave 7
  % at an fread precision Octave lacks, so the .edf is not read here.)
  f = analysis_fixture();
  [~, event] = vx_to_fieldtrip(f.recording);
  vhdr = fullfile(f.work, 'events.vhdr');
  vx_save(f.recording, vhdr);
  read = ft_read_event(vhdr);
  missing = setdiff(fieldnames(read), fieldnames(event));
  expect_true(isempty(missing), ['vx_to_fieldtrip''s events have every field of ft_read_event''s: missing ' ...
                                 strjoin(missing', ', ')]);
  expect_true(isfield(event, 'timestamp'), 'and the timestamp ft_read_event gives where a format has one');
  stim = @(e) [e(strcmp({e.value}, 'stim')).sample];
  expect_equal(stim(event), f.recording.annotations.sample + 1, 'vx_to_fieldtrip: the stimuli at position + 1');
  expect_equal(stim(read), stim(event), 'ft_read_event of the .vhdr: the stimuli on the same samples');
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

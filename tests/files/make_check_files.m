function make_check_files(folder, mex_dir)
% MAKE_CHECK_FILES  Write the recordings that outside readers check, with vx_save.
%   MAKE_CHECK_FILES(FOLDER) writes, for each case, NAME.edf, NAME.bdf,
%   NAME.vhdr (BrainVision, with NAME.vmrk and NAME.eeg) and NAME.set
%   (EEGLAB) with vx_save, NAME_fdt.set with its data in NAME_fdt.fdt (as
%   vx_save writes a dataset past a MAT-file's bound: SAVE_SET_WITH_FDT),
%   NAME.mat holding the recording itself (Octave's own save, so the truth
%   does not pass through vx_save) and NAME_info.mat holding vx_save's INFO
%   for each file (variables edf, bdf, vhdr, eeglab, eeglab_fdt;
%   the crashed and burst cases have edf and bdf only). The cases:
%     lyx39   LYX layout, 39 channels, 1000 Hz, 4 s, annotations
%     lyx38   the same with electrode 5 (F3) disabled: 38 channels
%     gaps    39 channels, 1000 Hz, 3.3 s; the first 10 samples and 123 in
%             the middle lost; 3 samples of AF3 at 4000 uV, beyond EDF+'s
%             EEG range (clipped and marked there, kept by BDF+)
%     fast    39 channels, 16000 Hz, 4.5 s, 50 samples lost: short records,
%             and a counter past 2^16, which EDF+ holds modulo 2^16; the
%             last EDF+ record is padded
%     crashed 39 channels, 1000 Hz: the file as the streaming writer left
%             it on disk when its process died (a header count from the
%             last flush, records and part of one after it), then mended
%             by vx_repair; NAME.mat holds what the complete records hold
%     burst   39 channels, 1000 Hz, 12 s, written by the streaming writer
%             as a recorder does, with 400 markers within one second: far
%             more than a record has room for, so they spill into the
%             records after their own (each TAL carries its onset), and 30
%             more given only at the end, which the close puts into the
%             room left in records written long before their onset
%
%   MAKE_CHECK_FILES(FOLDER, MEX_DIR) also records, with vx_record through
%   the MEX files in MEX_DIR, from the simulated headset:
%     live39  the widest device (LYX) at 1000 Hz for 4 s with annotations
%     live38  the same with electrode 5 (F3) disabled
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(fullfile(here, '..', 'support'));   % use_the_writer
  % Annotation onsets for 4 s, scaled to each case's duration.
  notes = {0.5004, 'eyes closed'; 1.23456, 'stimulus 1'; 2.75, 'eyes open - ä'};
  cases = {'lyx39', 4, 1000, [], zeros(0, 2)
           'lyx38', 4, 1000, 5, zeros(0, 2)
           'gaps', 3.3, 1000, [], [0 10; 1700 123]
           'fast', 4.5, 16000, [], [8000 50]};
  for k = 1:size(cases, 1)
    name = cases{k, 1};
    seconds = cases{k, 2};
    timed = [num2cell([notes{:, 1}] * seconds / 4)', notes(:, 2)];
    recording = synthetic_recording(seconds, cases{k, 3}, cases{k, 4}, cases{k, 5}, timed);
    if strcmp(name, 'gaps')
      recording.data(3, 700:702) = 4000;
    end
    write_case(folder, name, recording);
  end
  crash_case(folder, 'crashed', synthetic_recording(4, 1000, [], [], notes));
  burst_case(folder, 'burst');
  if nargin >= 2 && ~isempty(mex_dir)
    addpath(mex_dir);
    live = {'live39', []; 'live38', 5};
    for k = 1:size(live, 1)
      write_case(folder, live{k, 1}, record_live(live{k, 2}, notes));
    end
  end
end

function write_case(folder, name, recording)
  save(fullfile(folder, [name '.mat']), 'recording', '-v7');
  edf = vx_save(recording, fullfile(folder, [name '.edf']));
  bdf = vx_save(recording, fullfile(folder, [name '.bdf']));
  vhdr = vx_save(recording, fullfile(folder, [name '.vhdr']));
  eeglab = vx_save(recording, fullfile(folder, [name '.set']));
  eeglab_fdt = save_set_with_fdt(recording, fullfile(folder, [name '_fdt.set']));   % its data in NAME_fdt.fdt
  save(fullfile(folder, [name '_info.mat']), 'edf', 'bdf', 'vhdr', 'eeglab', 'eeglab_fdt', '-v7');
  fprintf('wrote %s: %d channels, %d samples at %g Hz; records of %g s (EDF+) and %g s (BDF+)\n', name, ...
          size(recording.data, 1), size(recording.data, 2), recording.rate, edf.record_duration, ...
          bdf.record_duration);
end

function crash_case(folder, name, recording)
  % The writer's file copied as it lies on disk after a flush at 2 s and
  % 1.3 s more appended without one: what a kill at that instant leaves.
  unload = use_the_writer(folder);
  ids = struct('patient_id', '', 'patient_name', '', 'recording_id', '', 'technician', '');
  formats = {'edf', 'bdf'};
  for f = 1:2
    file = fullfile(folder, [name '.' formats{f}]);
    plan = struct('format', upper(formats{f}), 'rate', recording.rate, 'channels', recording.channels, ...
                  'start_time', recording.start_time, 'device', recording.device, 'ids', ids, ...
                  'samples_hint', Inf, 'overwrite', true);
    w = edf_stream_open([file '.live'], plan);
    for k = 1:numel(recording.annotations.onset)
      edf_stream_annotate(w, recording.annotations.onset(k), NaN, recording.annotations.text{k});
    end
    edf_stream_append(w, recording.data(:, 1:2000), recording.sample(1:2000));
    edf_stream_flush(w);
    edf_stream_append(w, recording.data(:, 2001:3300), recording.sample(2001:3300));
    copyfile([file '.live'], file);
    infos.(formats{f}) = edf_stream_close(w);
    delete([file '.live']);
    report = vx_repair(file);
    if report.records_before ~= 2000 / infos.(formats{f}).samples_per_record || ~report.changed
      error('vexora:mex:runtimeError', 'The crashed %s file did not hold the state expected of it.', file);
    end
    kept.(formats{f}) = report.records_after * infos.(formats{f}).samples_per_record;
  end
  % The truth: what the complete records of both files hold (the same span).
  n = min(kept.edf, kept.bdf);
  if kept.edf ~= kept.bdf || n < 2000
    error('vexora:mex:runtimeError', 'The crashed files kept %d and %d samples.', kept.edf, kept.bdf);
  end
  recording.data = recording.data(:, 1:n);
  recording.sample = recording.sample(1:n);
  recording.time = recording.time(1:n);
  within = recording.annotations.onset < n / recording.rate;
  recording.annotations = struct('onset', recording.annotations.onset(within), ...
                                 'sample', recording.annotations.sample(within), ...
                                 'text', {recording.annotations.text(within)});
  save(fullfile(folder, [name '.mat']), 'recording', '-v7');
  edf = infos.edf;
  bdf = infos.bdf;
  save(fullfile(folder, [name '_info.mat']), 'edf', 'bdf', '-v7');
  fprintf('wrote %s: %d samples kept of 3300 written (2000 flushed)\n', name, n);
end

function burst_case(folder, name)
  unload = use_the_writer(folder);
  onsets = [0.7, 2 + (0:399) / 400, 5.5, 11 + (0:29) / 100];
  % 40 texts for the 400: BioSig keeps at most 256 different texts a file
  texts = [{'before'}, arrayfun(@(k) sprintf('burst %d', mod(k, 40)), 1:400, 'UniformOutput', false), {'after'}, ...
           arrayfun(@(k) sprintf('late %d', k), 1:30, 'UniformOutput', false)];
  recording = synthetic_recording(12, 1000, [], [], [num2cell(onsets); texts]');
  ids = struct('patient_id', '', 'patient_name', '', 'recording_id', '', 'technician', '');
  formats = {'edf', 'bdf'};
  given = numel(onsets) - 30;   % the last 30 come only at the end
  for f = 1:2
    plan = struct('format', upper(formats{f}), 'rate', recording.rate, 'channels', recording.channels, ...
                  'start_time', recording.start_time, 'device', recording.device, 'ids', ids, ...
                  'samples_hint', Inf, 'overwrite', true);
    w = edf_stream_open(fullfile(folder, [name '.' formats{f}]), plan);
    done = 0;
    for at = 1:100:12000
      due = find(onsets(1:given) < at / 1000 + 0.1 & (1:given) > done);
      edf_stream_annotate(w, onsets(due), NaN, texts(due));
      done = max([done, due]);
      edf_stream_append(w, recording.data(:, at:at + 99), recording.sample(at:at + 99));
    end
    edf_stream_annotate(w, onsets(given + 1:end), NaN, texts(given + 1:end));
    infos.(formats{f}) = edf_stream_close(w);
    if infos.(formats{f}).events_elsewhere > 0
      error('vexora:mex:runtimeError', 'The burst''s %s file put events in a sidecar.', formats{f});
    end
  end
  save(fullfile(folder, [name '.mat']), 'recording', '-v7');
  edf = infos.edf;
  bdf = infos.bdf;
  save(fullfile(folder, [name '_info.mat']), 'edf', 'bdf', '-v7');
  fprintf('wrote %s: %d annotations, 400 within a second, 30 given at the end\n', name, numel(onsets));
end

function recording = record_live(disabled, notes)
  cleanup = onCleanup(@() vx_close());
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  if ~isempty(disabled)
    vx_set_channel(disabled, 'Enabled', false);
  end
  recording = vx_record(4, 'Progress', false, 'Annotations', notes);
  if isempty(recording.annotations.text) || recording.drops.chunks ~= 0
    error('vexora:mex:runtimeError', 'The live recording lost its annotations or dropped chunks.');
  end
end

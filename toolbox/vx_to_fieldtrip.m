function [data, event] = vx_to_fieldtrip(recording)
% VX_TO_FIELDTRIP  A recording as FieldTrip's raw data structure, its events as FieldTrip's.
%   [DATA, EVENT] = VX_TO_FIELDTRIP(RECORDING) returns the raw data
%   structure that FieldTrip's functions (ft_preprocessing,
%   ft_redefinetrial, ...) take, exactly FieldTrip's raw type (so
%   ft_checkdata(DATA, 'datatype', 'raw') warns of nothing), and apart from
%   it the events as ft_read_event returns them, for RECORDING as VX_RECORD
%   or VX_LOAD returns it. Each run of samples
%   without a lost sample or a gap between them is one trial, placed on
%   the recording's clock, so no sample moves and none is invented:
%     label       C-by-1 cell, the channel map's labels
%     fsample     the rate (Hz)
%     trial       1-by-T cell, trial k C-by-Nk double in the channels' units
%     time        1-by-T cell, trial k 1-by-Nk, s on the recording's clock
%                 (its positions / rate)
%     sampleinfo  T-by-2, first and last position of each trial, counted
%                 from 1 as FieldTrip counts (position + 1)
%     chantype    C-by-1: 'eeg', 'accel', 'gyro', 'sysclock' (the
%                 counter), as BIDS names them in lower case
%     chanunit    C-by-1: 'uV', 'g', 'deg/s', 'n/a'
%     hdr         the header as ft_read_header gives it: Fs, nChans, label,
%                 chantype, chanunit, nSamples (positions 0 to the last
%                 sample's), nSamplesPre (0), nTrials (1), and orig (the
%                 device, start_time: Unix s of position 0)
%     cfg         an empty configuration (struct())
%   EVENT, 1-by-E struct as ft_read_event gives it, by sample (for
%   ft_definetrial's cfg.event): type ('annotation', or 'BAD' for positions
%   without samples), value (the annotation's text or the mark "BAD lost
%   samples: K (T ms)", "BAD reconnect gap: T s"), sample (position + 1),
%   timestamp (s on the recording's clock), duration (samples; 0 for an
%   annotation), offset (0). Earlier versions put it in DATA.event, a field
%   FieldTrip's raw type does not have (every FieldTrip function warned of
%   it); a caller of those reads the second output instead.
%
%   Arguments:
%     RECORDING  struct as VX_RECORD or VX_LOAD returns it, with samples
%
%   Errors: 'vexora:mex:invalidArgument' for a malformed RECORDING or one
%   without samples (a recording written to a file only: VX_LOAD it).
%
%   Example:
%     % needs: a file session.bdf
%     rec = vx_load('session.bdf');
%     [data, event] = vx_to_fieldtrip(rec);
%     cfg = []; cfg.bpfilter = 'yes'; cfg.bpfreq = [1 40];
%     filtered = ft_preprocessing(cfg, data);     % in FieldTrip
%     notes = event(strcmp({event.type}, 'annotation'));   % ft_definetrial's cfg.event
%
%   See also VX_TO_EEGLAB, VX_SAVE_BIDS, VX_LOAD.
  if nargin < 1
    check_misuse('vx_to_fieldtrip', 'give a recording.');
  end
  recording = format_samples(recording);   % one kept in its file only is read from it
  recording_check(recording);
  if isempty(recording.sample)
    check_misuse('vx_to_fieldtrip', 'RECORDING holds no samples (a recording kept in its file only: vx_load it first).');
  end
  rate = recording.rate;
  c = recording.channels;
  sample = double(recording.sample);
  ends = [find(diff(sample) > 1), numel(sample)];
  starts = [1, ends(1:end - 1) + 1];
  count = numel(starts);
  trial = cell(1, count);
  time = cell(1, count);
  for k = 1:count
    trial{k} = double(recording.data(:, starts(k):ends(k)));
    time{k} = sample(starts(k):ends(k)) / rate;
  end
  label = reshape(c.labels, [], 1);
  chantype = reshape(recording_channel_types('fieldtrip', c.kinds), [], 1);
  chanunit = reshape(recording_channel_types('bids_unit', c.units), [], 1);
  device = [];
  if isfield(recording, 'device')
    device = recording.device;
  end
  hdr = struct('Fs', rate, 'nChans', numel(label), 'label', {label}, 'chantype', {chantype}, ...
               'chanunit', {chanunit}, 'nSamples', sample(end) + 1, 'nSamplesPre', 0, 'nTrials', 1, ...
               'orig', struct('device', device, 'start_time', recording.start_time));
  data = struct('label', {label}, 'fsample', rate, 'trial', {trial}, 'time', {time}, ...
                'sampleinfo', [sample(starts)' + 1, sample(ends)' + 1], 'chantype', {chantype}, ...
                'chanunit', {chanunit}, 'hdr', hdr, 'cfg', struct());
  event = events(recording);
end

function event = events(recording)
  rate = recording.rate;
  notes = recording.annotations;
  fills = recording_fills(recording);
  onsets = double(notes.onset(:)');
  position = [max(0, round(onsets * rate)), fills.first];
  duration = [zeros(1, numel(onsets)), fills.count];
  type = [repmat({'annotation'}, 1, numel(onsets)), repmat({'BAD'}, 1, numel(fills.first))];
  value = [reshape(notes.text, 1, []), fills.text];
  [position, order] = sort(position);
  % ft_read_event's fields in its order
  event = struct('type', type(order), 'value', value(order), 'sample', num2cell(position + 1), ...
                 'timestamp', num2cell(position / rate), 'duration', num2cell(duration(order)), 'offset', 0);
  if isempty(position)
    event = struct('type', {}, 'value', {}, 'sample', {}, 'timestamp', {}, 'duration', {}, 'offset', {});
  end
end

function EEG = eeglab_dataset(recording)
% EEGLAB_DATASET  The EEG structure of VX_TO_EEGLAB for a checked recording with samples.
%   Its fields are made in EEGLAB's own order of an empty dataset, each
%   named once in the rows below.
  rate = recording.rate;
  c = recording.channels;
  count = numel(c.labels);
  types = recording_channel_types('eeglab', c.kinds);
  none = cell(1, count);
  none(:) = {[]};
  chanlocs = struct('labels', reshape(c.labels, 1, []), 'type', reshape(types, 1, []), 'theta', none, ...
                    'radius', none, 'X', none, 'Y', none, 'Z', none, 'sph_theta', none, 'sph_phi', none, ...
                    'sph_radius', none, 'urchan', num2cell(1:count), 'ref', {''});
  chanlocs = placed(chanlocs, c);
  % MNE-Python reads a dataset Octave wrote only with a non-empty chaninfo.
  chaninfo = struct('plotrad', [], 'shrink', [], 'nosedir', '+X', 'nodatchans', [], 'icachansind', []);
  [event, urevent, marks] = events(recording);
  device = struct('name', '', 'model', '', 'serial_number', NaN, 'firmware_version', '');
  if isfield(recording, 'device') && isstruct(recording.device)
    device = recording.device;
  end
  start = recording.start_time;
  if isempty(start)
    start = NaN;
  end
  etc = struct('vx', struct('kinds', {c.kinds}, 'units', {c.units}, 'electrodes', double(c.electrodes), ...
                            'start_time', start, 'device', device_summary(device), ...
                            'boundaries', {marks}));
  if isfield(recording, 'clock_fit')
    etc.vx.clock_fit = recording.clock_fit;   % each stream's clock fit travels with the dataset
  end
  % Only the samples that arrived: the boundary events say where positions are missing.
  data = double(recording.data);
  pnts = size(data, 2);
  rows = {
    'setname', 'vx recording'
    'filename', ''
    'filepath', ''
    'subject', ''
    'group', ''
    'condition', ''
    'session', []
    'comments', comments(device)
    'nbchan', count
    'trials', 1
    'pnts', pnts
    'srate', rate
    'xmin', 0
    'xmax', (pnts - 1) / rate
    'times', (0:pnts - 1) * (1000 / rate)
    'data', data
    'icaact', []
    'icawinv', []
    'icasphere', []
    'icaweights', []
    'icachansind', []
    'chanlocs', chanlocs
    'urchanlocs', []
    'chaninfo', chaninfo
    'ref', 'common'
    'event', event
    'urevent', urevent
    'eventdescription', {}
    'epoch', []
    'epochdescription', {}
    'reject', []
    'stats', []
    'specdata', []
    'specicaact', []
    'splinefile', ''
    'icasplinefile', ''
    'dipfit', []
    'history', ''
    'saved', 'no'
    'etc', etc
    'datfile', ''
    'run', []
    'roi', []
  };
  EEG = struct();
  for k = 1:size(rows, 1)
    EEG.(rows{k, 1}) = rows{k, 2};
  end
end

function [event, urevent, marks] = events(recording)
  % EEGLAB's discontinuity is a 'boundary' event between the samples either
  % side of it (latency x.5), its duration the positions removed; the other
  % latencies count the samples that arrived, from 1. urevent keeps every
  % event on the recording's grid (position + 1), as EEGLAB's original
  % events, and MARKS the texts of the boundaries' marks, in their order.
  rate = recording.rate;
  sample = double(recording.sample);
  notes = recording.annotations;
  fills = recording_fills(recording);
  onsets = double(notes.onset(:)');
  position = [max(0, round(onsets * rate)), fills.first];
  % samples before each position, at once: the positions sorted among the samples
  [sorted, by] = sort(position);
  [~, where] = sort([sample, sorted - 0.5]);
  rank = zeros(1, numel(where));
  rank(where) = 1:numel(where);
  before = zeros(1, numel(position));
  before(by) = rank(numel(sample) + 1:end) - (1:numel(position));
  held = ismember(position, sample);
  held(numel(onsets) + 1:end) = false;
  latency = before + 0.5 + 0.5 * held;
  duration = [zeros(1, numel(onsets)), fills.count];
  type = [reshape(notes.text, 1, []), repmat({'boundary'}, 1, numel(fills.first))];
  texts = [repmat({''}, 1, numel(onsets)), fills.text];
  [~, order] = sortrows([latency', position']);
  order = order';
  latency = latency(order);
  position = position(order);
  duration = duration(order);
  type = type(order);
  marks = texts(order);
  marks = marks(strcmp(type, 'boundary'));
  n = numel(latency);
  urevent = struct('type', type, 'latency', num2cell(position + 1), 'duration', num2cell(duration));
  event = struct('type', type, 'latency', num2cell(latency), 'duration', num2cell(duration), ...
                 'urevent', num2cell(1:n));
  if n == 0
    urevent = struct('type', {}, 'latency', {}, 'duration', {});
    event = struct('type', {}, 'latency', {}, 'duration', {}, 'urevent', {});
  end
end

function d = device_summary(device)
  % The device's identity only: the gateway's own records stay out of a file.
  names = {'name', 'model', 'serial_number', 'firmware_version'};
  d = struct();
  for k = 1:numel(names)
    if isfield(device, names{k})
      d.(names{k}) = device.(names{k});
    else
      d.(names{k}) = '';
    end
  end
end

function text = comments(device)
  text = sprintf('Recorded with the vx toolbox from %s (model %s, serial %s, firmware %s).', ...
                 text_of(device, 'name'), text_of(device, 'model'), text_of(device, 'serial_number'), ...
                 text_of(device, 'firmware_version'));
end

function t = text_of(s, name)
  t = '?';
  if isfield(s, name) && ~isempty(s.(name))
    v = s.(name);
    if isnumeric(v)
      t = sprintf('%.0f', v);
    else
      t = v;
    end
  end
end

function chanlocs = placed(chanlocs, c)
  % The EEG rows whose 10-20 sites are known at the positions BIDS's
  % electrodes.tsv gives them (RECORDING_SITE_POSITIONS, 85 mm sphere), in
  % EEGLAB's frame (X toward the nose, Y toward the left ear, Z up; mm) with
  % its spherical and polar forms as EEGLAB's convertlocs makes them:
  % sph_theta the azimuth from the nose toward the left, sph_phi the
  % elevation, theta = -sph_theta and radius = 0.5 - sph_phi / 180 (0.5 on
  % the equator), so topoplot draws them where EEGLAB's own positions are.
  sites = c.labels;
  if isfield(c, 'sites') && iscell(c.sites) && numel(c.sites) == numel(c.labels)
    sites = c.sites;
  end
  eeg = find(strcmp(c.kinds, 'EEG'));
  xyz = recording_site_positions(sites(eeg), 85);
  for k = find(all(isfinite(xyz), 2))'
    row = eeg(k);
    X = xyz(k, 2);
    Y = -xyz(k, 1);
    Z = xyz(k, 3);
    r = sqrt(X ^ 2 + Y ^ 2 + Z ^ 2);
    azimuth = atan2(Y, X) * 180 / pi;
    elevation = asin(Z / r) * 180 / pi;
    chanlocs(row).X = X;
    chanlocs(row).Y = Y;
    chanlocs(row).Z = Z;
    chanlocs(row).sph_theta = azimuth;
    chanlocs(row).sph_phi = elevation;
    chanlocs(row).sph_radius = r;
    chanlocs(row).theta = -azimuth;
    chanlocs(row).radius = 0.5 - elevation / 180;
  end
end

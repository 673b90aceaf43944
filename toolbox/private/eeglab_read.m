function recording = eeglab_read(filename)
% EEGLAB_READ  Read a continuous EEGLAB dataset (.set) into a recording struct.
%   RECORDING = EEGLAB_READ(FILENAME) reads the dataset (the variable "EEG",
%   or its fields as variables, as newer EEGLAB versions save it), with
%   its data inside or in the float32 .fdt file it names. The channel map
%   comes from EEG.etc.vx where VX_SAVE put it, else from chanlocs (type
%   EEG: an EEG row in uV; AccX..AccZ, GyroX..GyroZ and Counter by their
%   labels). Events become annotations, their latency (from 1) a position
%   (from 0). A 'boundary' event (EEGLAB's discontinuity, between two
%   samples) of duration D puts D positions without samples back at its
%   place, marked as lost samples (or with the mark VX_SAVE kept in
%   EEG.etc.vx.boundaries), and the events after it move by D; an event
%   with an original event (urevent) lies at that one's latency. The
%   positions under marks of lost samples and gaps are left out as VX_LOAD
%   describes. Raises 'vexora:file:unreadable' for a file
%   that cannot be read, 'vexora:file:badFormat' for one that is not a
%   continuous dataset.
  file_regular(filename);
  try
    stored = load('-mat', filename);
  catch err
    error('vexora:file:unreadable', 'Cannot read "%s": %s', filename, err.message);
  end
  if isfield(stored, 'EEG')
    EEG = stored.EEG;
  else
    EEG = stored;
  end
  need = {'data', 'nbchan', 'pnts', 'trials', 'srate', 'chanlocs'};
  if ~isstruct(EEG) || ~isscalar(EEG) || ~all(isfield(EEG, need))
    bad(filename, 'EEG is not one struct with data, nbchan, pnts, trials, srate and chanlocs');
  end
  fields_check(filename, EEG);
  if EEG.trials ~= 1
    bad(filename, sprintf('it holds %d epochs; only continuous data are read', EEG.trials));
  end
  data = EEG.data;
  if ischar(data)
    % the name of its .fdt file
    data = fdt_data(filename, file_beside(filename, data, 'EEG.data'), EEG.nbchan, EEG.pnts);
  end
  if ~isnumeric(data) || ~isreal(data) || ~isequal(size(data), [EEG.nbchan, EEG.pnts])
    bad(filename, 'EEG.data are not real numbers, nbchan-by-pnts');
  end
  channels = channel_map(EEG);
  rate = double(EEG.srate);
  [grid, notes] = grid_of(EEG, double(data), rate);
  start = NaN;
  device = struct('name', '', 'model', '', 'serial_number', NaN, 'firmware_version', '');
  if isfield(EEG, 'etc') && isstruct(EEG.etc) && isfield(EEG.etc, 'vx')
    start = EEG.etc.vx.start_time;
    device = EEG.etc.vx.device;
  end
  recording = recording_from_grid(grid, rate, notes, channels, start, device, []);
  if isfield(EEG, 'etc') && isstruct(EEG.etc) && isfield(EEG.etc, 'vx') && isfield(EEG.etc.vx, 'clock_fit')
    recording.clock_fit = EEG.etc.vx.clock_fit;
  end
  recording_check(recording, filename);   % what etc.vx held: kinds, units, electrodes, start, device
end

function fields_check(filename, EEG)
  % The dataset's own fields, before any is used to index or to allocate.
  whole = @(v, low) isnumeric(v) && isscalar(v) && isreal(v) && isfinite(v) && v == round(v) && v >= low;
  if ~whole(EEG.nbchan, 1)
    bad(filename, 'EEG.nbchan is not a whole number of channels');
  end
  if ~whole(EEG.pnts, 0)
    bad(filename, 'EEG.pnts is not a whole number of points');
  end
  if ~whole(EEG.trials, 1)
    bad(filename, 'EEG.trials is not a whole number of epochs');
  end
  rate = EEG.srate;
  if ~isnumeric(rate) || ~isscalar(rate) || ~isreal(rate) || ~isfinite(rate) || rate <= 0
    bad(filename, 'EEG.srate is not a positive number of samples per second');
  end
  locs = EEG.chanlocs;
  if ~isstruct(locs) || numel(locs) ~= EEG.nbchan || ~isfield(locs, 'labels') || ...
     ~all(cellfun(@is_text, {locs.labels}))
    bad(filename, sprintf('EEG.chanlocs is not %d channels with a text label each', EEG.nbchan));
  end
  if isfield(locs, 'type') && ~all(cellfun(@is_text, {locs.type}))
    bad(filename, 'EEG.chanlocs.type is not a text for each channel');
  end
  if isfield(EEG, 'event') && ~isempty(EEG.event)
    event = EEG.event;
    if ~isstruct(event) || ~isfield(event, 'latency') || ~isfield(event, 'type')
      bad(filename, 'EEG.event is not a struct array of events with latency and type');
    end
    number = @(v) isnumeric(v) && isscalar(v) && isreal(v) && isfinite(v);
    if ~all(cellfun(number, {event.latency}))
      bad(filename, 'EEG.event.latency is not one finite number for each event');
    end
    if isfield(event, 'duration') && ~all(cellfun(@(v) isempty(v) || number(v) || ...
                                                  (isnumeric(v) && isscalar(v) && isnan(v)), {event.duration}))
      bad(filename, 'EEG.event.duration is not one number, NaN or [] for each event');
    end
    if ~all(cellfun(@(v) is_text(v) || number(v), {event.type}))
      bad(filename, 'EEG.event.type is not a text or a number for each event');
    end
    boundary = strcmp({event.type}, 'boundary');
    if isfield(event, 'duration') && any(cellfun(@(v) ~isempty(v) && v < 0, {event(boundary).duration}))
      bad(filename, 'a boundary event has a negative duration');
    end
  end
  if isfield(EEG, 'etc') && ~isempty(EEG.etc)
    if ~isstruct(EEG.etc) || ~isscalar(EEG.etc)
      bad(filename, 'EEG.etc is not a struct');
    end
    if isfield(EEG.etc, 'vx')
      vx = EEG.etc.vx;
      fields = {'kinds', 'units', 'electrodes', 'start_time', 'device'};
      if ~isstruct(vx) || ~isscalar(vx) || ~all(isfield(vx, fields))
        bad(filename, sprintf('EEG.etc.vx is not a struct of %s', strjoin(fields, ', ')));
      end
    end
  end
end

function ok = is_text(v)
  ok = ischar(v) && (isrow(v) || isempty(v));
end

function [grid, notes] = grid_of(EEG, data, rate)
  % The recording's grid from position 0: the dataset's points with the
  % positions its boundary events removed put back (zeros under a mark),
  % and every other event at its position.
  notes = struct('onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  points = size(data, 2);
  [latency, duration, types, original] = events_of(EEG);
  boundary = strcmp(types, 'boundary');
  at = latency(boundary);
  removed = duration(boundary);
  removed(~isfinite(removed)) = 0;   % a boundary EEGLAB put between joined datasets removed nothing
  removed = round(removed);
  [at, order] = sort(at);
  removed = removed(order);
  % shift(i): positions removed before point i
  step = zeros(1, points + 1);
  column = min(points + 1, max(1, ceil(at)));
  for k = 1:numel(at)
    step(column(k)) = step(column(k)) + removed(k);
  end
  shift = cumsum(step);
  position = (0:points - 1) + shift(1:points);
  total = 0;
  if points > 0
    total = position(end) + 1;
  end
  if total == points
    grid = data;   % no positions removed: the data are the grid, no copy made
  else
    grid = zeros(size(data, 1), total);
    grid(:, position + 1) = data;
  end
  texts = {};
  if isfield(EEG, 'etc') && isstruct(EEG.etc) && isfield(EEG.etc, 'vx') && isfield(EEG.etc.vx, 'boundaries')
    texts = EEG.etc.vx.boundaries;
  end
  kept = iscell(texts) && numel(texts) == numel(at);
  first = column - 1 + [0, cumsum(removed(1:end - 1))];
  marks = find(removed > 0 & column <= points);
  mark_text = cell(1, numel(marks));
  for k = 1:numel(marks)
    if kept && ischar(texts{marks(k)})
      mark_text{k} = texts{marks(k)};
    else
      mark_text{k} = recording_marks('lost', removed(marks(k)), rate);
    end
  end
  % the other events: at their original event's latency where there is one
  plain = find(~boundary);
  place = zeros(1, numel(plain));
  for k = 1:numel(plain)
    L = latency(plain(k));
    place(k) = ceil(L) - 1 + sum(removed(at < L));
    if ~isnan(original(plain(k)))
      place(k) = original(plain(k)) - 1;
    end
  end
  notes.onset = [place, first(marks)] / rate;
  notes.duration = [duration(plain), removed(marks)] / rate;
  notes.duration(~isfinite(notes.duration)) = 0;
  notes.text = [types(plain), mark_text];
end

function [latency, duration, types, original] = events_of(EEG)
  % The events' fields gathered at once: latency from 1, duration in
  % points (none: 0), type a text (a number's text for a numeric type),
  % the latency of its original event (urevent; NaN where it has none).
  latency = zeros(1, 0);
  duration = zeros(1, 0);
  types = cell(1, 0);
  original = zeros(1, 0);
  if ~isfield(EEG, 'event') || isempty(EEG.event)
    return;
  end
  event = reshape(EEG.event, 1, []);
  latency = double([event.latency]);
  duration = zeros(1, numel(event));
  if isfield(event, 'duration')
    given = {event.duration};
    full = ~cellfun('isempty', given);
    duration(full) = double([given{full}]);
  end
  if numel(latency) ~= numel(event) || numel(duration) ~= numel(event)
    error('vexora:file:badFormat', 'An event of the dataset has no single latency or duration.');
  end
  types = {event.type};
  numeric = find(~cellfun('isclass', types, 'char'));
  for k = numeric
    types{k} = num2str(types{k});
  end
  original = NaN(1, numel(event));
  if isfield(event, 'urevent') && isfield(EEG, 'urevent') && isstruct(EEG.urevent) && isfield(EEG.urevent, 'latency')
    count = numel(EEG.urevent);
    for k = 1:numel(event)
      u = event(k).urevent;
      if isnumeric(u) && isscalar(u) && u == round(u) && u >= 1 && u <= count
        v = EEG.urevent(u).latency;
        if isnumeric(v) && isscalar(v) && isfinite(v)
          original(k) = double(v);
        end
      end
    end
  end
end

function channels = channel_map(EEG)
  count = EEG.nbchan;
  labels = cell(1, count);
  types = cell(1, count);
  for k = 1:count
    labels{k} = EEG.chanlocs(k).labels;
    types{k} = '';
    if isfield(EEG.chanlocs, 'type')
      types{k} = EEG.chanlocs(k).type;
    end
  end
  if isfield(EEG, 'etc') && isstruct(EEG.etc) && isfield(EEG.etc, 'vx')
    vx = EEG.etc.vx;
    channels = struct('labels', {labels}, 'kinds', {reshape(vx.kinds, 1, [])}, ...
                      'units', {reshape(vx.units, 1, [])}, 'electrodes', reshape(vx.electrodes, 1, []));
    return;
  end
  % kind and unit by label for the rows a headset streams besides EEG
  motion = {'^Acc', 'accelerometer', 'g'; '^Gyro', 'gyroscope', 'deg/s'; '^Counter$', 'counter', ''};
  kinds = repmat({'EEG'}, 1, count);
  units = repmat({'uV'}, 1, count);
  for k = find(~strcmpi(types, 'EEG'))
    for m = 1:size(motion, 1)
      if ~isempty(regexp(labels{k}, motion{m, 1}, 'once'))
        kinds{k} = motion{m, 2};
        units{k} = motion{m, 3};
      end
    end
  end
  channels = struct('labels', {labels}, 'kinds', {kinds}, 'units', {units}, 'electrodes', NaN(1, count));
end

function data = fdt_data(filename, file, count, points)
  % The .fdt's size must be the float32 values the header claims, before
  % they are asked for.
  bytes = file_regular(file, sprintf('the data file of "%s"', filename));
  if bytes ~= 4 * count * points
    bad(filename, sprintf('its data file holds %d bytes, not nbchan-by-pnts float32 values (%d by %d)', ...
                          bytes, count, points));
  end
  fid = fopen(file, 'r', 'ieee-le');
  if fid < 0
    error('vexora:file:unreadable', 'Cannot open "%s", the data file of the dataset.', file);
  end
  data = fread(fid, [count, points], 'single=>double');
  fclose(fid);
end

function bad(filename, why)
  error('vexora:file:badFormat', '"%s" is not an EEGLAB dataset vx_load reads: %s.', filename, why);
end

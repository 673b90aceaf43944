function recording = edf_read(filename)
% EDF_READ  Read a continuous EDF, EDF+ or BDF(+) file into a recording struct.
%   RECORDING = EDF_READ(FILENAME) reads the file vx_save wrote (see vx_load
%   for what comes back). Problems opening the file raise
%   'vexora:mex:fileError', content that is not such a file
%   'vexora:mex:fileFormat'.
  fid = fopen(filename, 'r', 'ieee-le');
  if fid < 0
    error('vexora:mex:fileError', 'Cannot open "%s" for reading.', filename);
  end
  bytes = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
  if numel(bytes) < 256
    corrupt(filename, 'it is shorter than a header');
  end
  head = char(bytes(1:256));
  if bytes(1) == 255 && strcmp(head(2:8), 'BIOSEMI')
    width = 3;
  elseif strcmp(head(1:8), '0       ')
    width = 2;
  else
    corrupt(filename, 'it starts with neither the EDF nor the BDF identification');
  end
  if any(strncmp(head(193:197), {'EDF+D', 'BDF+D'}, 5))
    corrupt(filename, 'it is discontinuous (+D); only continuous files are read');
  end
  ns = str2double(head(253:256));
  header_bytes = str2double(head(185:192));
  if ~isfinite(ns) || ns < 1 || header_bytes ~= 256 * (ns + 1) || numel(bytes) < header_bytes
    corrupt(filename, 'its header is incomplete');
  end
  signals = char(bytes(257:header_bytes));
  at = 0;
  [labels, at] = column(signals, at, ns, 16);
  [transducers, at] = column(signals, at, ns, 80);
  [units, at] = column(signals, at, ns, 8);
  [pmin, at] = column(signals, at, ns, 8);
  [pmax, at] = column(signals, at, ns, 8);
  [dmin, at] = column(signals, at, ns, 8);
  [dmax, at] = column(signals, at, ns, 8);
  [~, at] = column(signals, at, ns, 80);
  per_record = str2double(column(signals, at, ns, 8));
  pmin = str2double(pmin);
  pmax = str2double(pmax);
  dmin = str2double(dmin);
  dmax = str2double(dmax);
  duration = str2double(head(245:252));
  if any(~isfinite([per_record, pmin, pmax, dmin, dmax, duration])) || any(per_record < 1)
    corrupt(filename, 'its signal header holds a field that is not a number');
  end

  record_bytes = width * sum(per_record);
  records = str2double(head(237:244));
  available = floor((numel(bytes) - header_bytes) / record_bytes);
  if ~isfinite(records) || records < 0
    records = available;
  end
  if records > available
    corrupt(filename, sprintf('it holds %d of its %d data records', available, records));
  end
  raw = reshape(bytes(header_bytes + 1:header_bytes + records * record_bytes), record_bytes, records);
  first_row = width * (cumsum(per_record) - per_record);

  is_annotation = strcmp(labels, 'EDF Annotations') | strcmp(labels, 'BDF Annotations');
  signal = find(~is_annotation);
  if isempty(signal)
    corrupt(filename, 'it holds no signal');
  end
  if any(per_record(signal) ~= per_record(signal(1)))
    corrupt(filename, 'its signals have different sample rates');
  end
  spr = per_record(signal(1));
  rate = spr / duration;
  data = zeros(numel(signal), spr * records);
  for k = 1:numel(signal)
    s = signal(k);
    digital = integers(raw(first_row(s) + 1:first_row(s) + width * spr, :), width);
    data(k, :) = (digital - dmin(s)) * ((pmax(s) - pmin(s)) / (dmax(s) - dmin(s))) + pmin(s);
  end

  % Annotations: TAL times count from the header's second; the first
  % record's time-keeping TAL says how far after it the data begin.
  notes = tals(raw, find(is_annotation), first_row, per_record, width);
  offset = notes.first;
  onset = notes.onset - offset;
  keep = true(1, spr * records);
  structural = false(size(onset));
  for k = 1:numel(onset)
    if isnan(notes.duration(k))
      continue;
    end
    lost = regexp(notes.text{k}, '^Samples lost: (\d+) \(', 'tokens', 'once');
    from = round(onset(k) * rate);
    if ~isempty(lost)
      keep(from + 1:min(end, from + str2double(lost{1}))) = false;
      structural(k) = true;
    elseif strcmp(notes.text{k}, 'End of recording')
      keep(from + 1:end) = false;
      structural(k) = true;
    end
  end
  lost_total = sum(~keep(1:find(keep, 1, 'last')));
  sample = find(keep) - 1;
  data = data(:, keep);
  onset = onset(~structural);

  labels = labels(signal);
  units = units(signal);
  [kinds, electrodes, moduli] = channel_kinds(transducers(signal), units, labels);
  for k = find(isfinite(moduli))
    data(k, :) = unwrap_counter(data(k, :), sample, moduli(k));
  end

  recording = struct();
  recording.data = data;
  recording.time = sample / rate;
  recording.sample = sample;
  recording.rate = rate;
  recording.channels = struct('labels', {labels}, 'kinds', {kinds}, 'units', {units}, 'electrodes', electrodes);
  recording.annotations = struct('onset', onset, 'sample', round(onset * rate), ...
                                 'text', {notes.text(~structural)});
  recording.start_time = start_of(head, offset);
  recording.device = device_of(strtrim(head(89:168)));
  recording.drops = struct('chunks', NaN, 'samples', lost_total, 'discarded_at_stop', NaN);
  if isempty(sample)
    recording.duration = 0;
  else
    recording.duration = (sample(end) + 1) / rate;
  end
end

function [values, at] = column(signals, at, ns, width)
  values = cell(1, ns);
  for k = 1:ns
    values{k} = strtrim(signals(at + (k - 1) * width + 1:at + k * width));
  end
  at = at + ns * width;
end

function v = integers(rows, width)
  % Little-endian two's complement of 2 or 3 bytes, in record order.
  b = double(reshape(rows, width, []));
  if width == 2
    v = b(1, :) + 256 * b(2, :);
    v = v - 65536 * (v >= 32768);
  else
    v = b(1, :) + 256 * b(2, :) + 65536 * b(3, :);
    v = v - 16777216 * (v >= 8388608);
  end
end

function notes = tals(raw, which, first_row, per_record, width)
  % The annotations of all annotation signals, and the time-keeping onset of
  % the first record. Only TALs holding a text are parsed one by one; the
  % time-keeping TAL of every record is passed over by the pattern.
  notes = struct('first', 0, 'onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  if isempty(which)
    return;
  end
  pattern = ['([+-][0-9.]+)(' char(21) '[0-9.]*|)' char(20) '([^' char(1) ']*[^' char(1) char(20) '][^' ...
             char(1) ']*)' char(1)];
  for s = which(:)'
    bytes = raw(first_row(s) + 1:first_row(s) + width * per_record(s), :);
    bytes = bytes(:)';
    % Plain characters stand in for NUL and non-ASCII bytes while matching;
    % the texts are taken from the bytes themselves.
    text = char(bytes);
    text(bytes == 0) = char(1);
    text(bytes > 127) = 'x';
    if s == which(1)
      first = regexp(text, ['^[+-][0-9.]+'], 'match', 'once');
      if ~isempty(first)
        notes.first = str2double(first);
      end
    end
    [tokens, extents] = regexp(text, pattern, 'tokens', 'tokenExtents');
    for k = 1:numel(tokens)
      span = extents{k}(3, :);
      parts = split_bytes(bytes(span(1):span(2)), 20);
      stamp = str2double(tokens{k}{1});
      if numel(tokens{k}{2}) > 1
        length_s = str2double(tokens{k}{2}(2:end));
      else
        length_s = NaN;
      end
      for p = 1:numel(parts)
        notes.onset(end + 1) = stamp;
        notes.duration(end + 1) = length_s;
        notes.text{end + 1} = native2unicode(parts{p}, 'UTF-8');
      end
    end
  end
  [notes.onset, order] = sort(notes.onset);
  notes.duration = notes.duration(order);
  notes.text = notes.text(order);
end

function parts = split_bytes(bytes, delimiter)
  % Non-empty runs of BYTES between DELIMITER bytes.
  edges = [0, find(bytes == delimiter), numel(bytes) + 1];
  parts = {};
  for k = 1:numel(edges) - 1
    if edges(k + 1) - edges(k) > 1
      parts{end + 1} = bytes(edges(k) + 1:edges(k + 1) - 1); %#ok<AGROW>
    end
  end
end

function [kinds, electrodes, moduli] = channel_kinds(transducers, units, labels)
  % vx_save names the kind in the transducer field; other files are judged
  % by unit, then by label.
  count = numel(units);
  kinds = cell(1, count);
  electrodes = NaN(1, count);
  moduli = NaN(1, count);
  for k = 1:count
    t = transducers{k};
    number = regexp(t, '^EEG electrode (-?\d+)$', 'tokens', 'once');
    modulus = regexp(t, '^Sample counter modulo (\d+)$', 'tokens', 'once');
    if strncmp(t, 'EEG electrode', 13)
      kinds{k} = 'EEG';
      if ~isempty(number)
        electrodes(k) = str2double(number{1});
      end
    elseif strcmp(t, 'Accelerometer')
      kinds{k} = 'accelerometer';
    elseif strcmp(t, 'Gyroscope')
      kinds{k} = 'gyroscope';
    elseif ~isempty(modulus)
      kinds{k} = 'counter';
      moduli(k) = str2double(modulus{1});
    elseif any(strcmp(units{k}, {'uV', 'mV', 'V', 'nV'})) || any(double(units{k}) == 181)
      kinds{k} = 'EEG';
    elseif strcmp(units{k}, 'g') || strncmpi(labels{k}, 'acc', 3)
      kinds{k} = 'accelerometer';
    elseif any(strcmp(units{k}, {'deg/s', 'dps'})) || strncmpi(labels{k}, 'gyr', 3)
      kinds{k} = 'gyroscope';
    elseif isempty(units{k}) || ~isempty(regexpi(labels{k}, 'counter', 'once'))
      kinds{k} = 'counter';
    else
      kinds{k} = 'EEG';
    end
  end
end

function value = unwrap_counter(stored, sample, modulus)
  % The counter counts samples, so between two kept samples it advanced by
  % about as many as their positions did: that decides the lost multiples
  % of the modulus, across gaps too.
  if isempty(stored)
    value = stored;
    return;
  end
  stored = round(stored);
  base = stored(1) + modulus * round((sample(1) - stored(1)) / modulus);
  step = diff(stored);
  step = step + modulus * round((diff(sample) - step) / modulus);
  value = base + [0, cumsum(step)];
end

function start = start_of(head, offset)
  % Header date and time (UTC), the four-digit year from an EDF+
  % "Startdate dd-MMM-yyyy", NaN for EDF+'s unknown date "Startdate X".
  identification = strtrim(head(89:168));
  date = sscanf(head(169:176), '%d.%d.%d');
  clock = sscanf(head(177:184), '%d.%d.%d');
  if numel(date) ~= 3 || numel(clock) ~= 3 || strncmp(identification, 'Startdate X', 11)
    start = NaN;
    return;
  end
  year = date(3) + 1900 + 100 * (date(3) < 85);
  full = regexp(identification, '^Startdate \d\d-[A-Z]{3}-(\d{4})', 'tokens', 'once');
  if ~isempty(full)
    year = str2double(full{1});
  end
  days = datenum(year, date(2), date(1)) - datenum(1970, 1, 1);
  start = days * 86400 + clock(1) * 3600 + clock(2) * 60 + clock(3) + offset;
end

function device = device_of(identification)
  % vx_save's equipment subfield: name/model/serial/firmware.
  device = struct('name', '', 'model', '', 'serial_number', NaN, 'firmware_version', '');
  parts = regexp(identification, ' ', 'split');
  if numel(parts) < 5 || ~strcmp(parts{1}, 'Startdate') || strcmp(parts{5}, 'X')
    return;
  end
  fields = regexp(parts{5}, '/', 'split');
  if numel(fields) == 4
    device.name = fields{1};
    device.model = fields{2};
    device.serial_number = str2double(fields{3});
    device.firmware_version = fields{4};
  else
    device.name = parts{5};
  end
end

function corrupt(filename, why)
  error('vexora:mex:fileFormat', '"%s" is not a readable EDF+ or BDF+ recording: %s.', filename, why);
end

function recording = edf_read(filename)
% EDF_READ  Read a continuous EDF, EDF+ or BDF(+) file into a recording struct.
%   RECORDING = EDF_READ(FILENAME) reads the file vx_save or vx_record wrote
%   (see vx_load for what comes back), walking EDF_HEADER_LAYOUT. A file
%   whose header count disagrees with the complete records on disk, or
%   with a partial record at its end, is read with every complete record
%   and the warning 'vexora:file:incomplete', which recommends VX_REPAIR
%   only where EDF_HEADER_PROBLEM finds nothing. The annotations of a file
%   that names its events sidecar (EDF_SIDECAR) come from both; without
%   the sidecar beside it, the warning 'vexora:file:sidecarMissing'. A file that cannot be read
%   raises 'vexora:file:unreadable', content that is not such a file
%   'vexora:file:badFormat'.
  [bytes, h, layout] = edf_read_header(filename);
  if layout.records ~= layout.header_records || layout.tail > 0
    % Repair is offered only where it would succeed: the check is the one vx_repair makes.
    why = edf_header_problem(h, layout);
    if isempty(why)
      advice = sprintf('vx_repair("%s") makes the file whole for every reader', filename);
    else
      advice = sprintf('its header cannot prove where its records lie, so the file cannot be mended: %s', why);
    end
    warning('vexora:file:incomplete', ['"%s" holds %d complete data records, its header says %d, and %d bytes ' ...
            'of a partial record follow: reading the complete records; %s.'], filename, layout.records, ...
            layout.header_records, layout.tail, advice);
  end
  width = layout.width;
  per_record = h.samples;
  records = layout.records;
  first_row = width * (cumsum(per_record) - per_record);

  is_annotation = strcmp(h.label, 'EDF Annotations') | strcmp(h.label, 'BDF Annotations');
  signal = find(~is_annotation);
  if isempty(signal)
    corrupt(filename, 'it holds no signal');
  end
  if any(per_record(signal) ~= per_record(signal(1)))
    corrupt(filename, 'its signals have different sample rates');
  end
  spr = per_record(signal(1));
  rate = spr / h.record_duration;
  data = physical(bytes, h, layout, signal, first_row, spr);

  % Annotations: TAL times count from the header's second; the first
  % record's time-keeping TAL says how far after it the data begin.
  [notes, damaged] = tals(bytes, layout, find(is_annotation), first_row, per_record);
  if h.damaged + damaged > 0
    warning('vexora:file:badText', ['"%s" holds %d header fields and %d annotation texts with bytes that are ' ...
            'not valid UTF-8 amid UTF-8 text: they are dropped and the rest of each text kept (the program ' ...
            'that wrote the file may have cut a text inside a character).'], filename, h.damaged, damaged);
  end
  notes = with_sidecar(notes, filename);
  offset = notes.first;
  notes.onset = notes.onset - offset;
  [keep, marks] = filled_positions(notes, rate, spr * records);
  lost_total = sum(marks.lost_mask);
  sample = find(keep) - 1;
  if ~all(keep)
    data = data(:, keep);
  end

  labels = regexprep(h.label(signal), '^(EEG|MISC) ', '');
  units = recording_channel_types('spelling', h.unit(signal));   % "µV" as uV
  [kinds, electrodes, moduli] = channel_kinds(h.transducer(signal), units, labels);
  for k = find(isfinite(moduli))
    data(k, :) = recording_counter_unwrap(data(k, :), sample, moduli(k));
  end

  plain = strcmp(marks.kind, '');
  changed = ismember(marks.kind, {'clipped', 'nan'});
  gaps = strcmp(marks.kind, 'gap');
  clocks = find(strcmp(marks.kind, 'clock'));
  recording = struct();
  recording.data = data;
  recording.time = sample / rate;
  recording.sample = sample;
  recording.rate = rate;
  % The file's physical range is where a sample at a rail lies (vx_signal_quality).
  full_scale = max(abs(h.physical_min(signal)), abs(h.physical_max(signal)));
  full_scale(strcmp(kinds, 'counter')) = NaN;
  recording.channels = struct('labels', {labels}, 'kinds', {kinds}, 'units', {units}, 'electrodes', electrodes, ...
                              'full_scale', full_scale);
  recording.annotations = struct('onset', notes.onset(plain), 'sample', round(notes.onset(plain) * rate), ...
                                 'text', {notes.text(plain)});
  recording.start_time = start_of(h, offset);
  recording.device = device_of(h.recording);
  recording.drops = struct('chunks', NaN, 'samples', lost_total, 'discarded_at_stop', NaN);
  recording.gaps = struct('onset', notes.onset(gaps), 'duration', notes.duration(gaps), ...
                          'samples', round(notes.duration(gaps) * rate), 'text', {notes.text(gaps)});
  recording.clipped = struct('onset', notes.onset(changed), 'duration', notes.duration(changed), ...
                             'text', {notes.text(changed)});
  recording.clock_fit = [];
  for k = clocks
    fit = recording_marks('clock_fit', notes.text{k});
    fit.onset = notes.onset(k);
    if isempty(recording.clock_fit)
      recording.clock_fit = fit;
    else
      recording.clock_fit(end + 1) = fit;
    end
  end
  if isempty(sample)
    recording.duration = 0;
  else
    recording.duration = (sample(end) + 1) / rate;
  end
end

function [keep, marks] = filled_positions(notes, rate, total)
  % The positions the writer filled (lost samples, gaps, the end padding),
  % from their marks.
  keep = true(1, total);
  lost_mask = false(1, total);
  kind = recording_marks('kind', notes.text);
  for k = find(ismember(kind, {'lost', 'gap', 'padding'}))
    from = round(notes.onset(k) * rate);
    switch kind{k}
      case 'lost'
        span = from + 1:min(total, from + recording_marks('lost_count', notes.text{k}));
        lost_mask(span) = true;
      case 'gap'
        span = from + 1:min(total, from + round(notes.duration(k) * rate));
      case 'padding'
        span = from + 1:total;
      otherwise
        continue;
    end
    keep(span(span >= 1)) = false;
  end
  marks = struct('kind', {kind}, 'lost_mask', lost_mask);
end

function data = physical(bytes, h, layout, signal, first_row, spr)
  % The signals' samples in physical units, channels by positions, decoded
  % in blocks of records of about 1 MB: each block's bytes of all signals
  % turned into integers at once (a 24-bit value as the top three bytes of
  % an int32, whose sign is then the value's), put in channel order and
  % scaled per channel, so what is made beside the result is a block's few
  % MB, never a matrix of the whole data or of a channel.
  persistent little
  if isempty(little)
    [~, ~, endian] = computer();
    little = endian == 'L';
  end
  width = layout.width;
  count = numel(signal);
  records = layout.records;
  record_bytes = layout.record_bytes;
  rows = reshape(bsxfun(@plus, (1:width * spr)', first_row(signal)), [], 1);
  if all(diff(rows) == 1)
    rows = rows(1):rows(end);   % the signals side by side: one slice of each record
  end
  % (digital - digital_min) * gain + physical_min, as the header says; BDF's
  % integers come 256 times larger, so the minimum is too and the gain 256
  % times smaller: powers of two, so every value is the same to the bit.
  scaled = 1 + 255 * (width == 3);
  low = scaled * h.digital_min(signal)';
  step = ((h.physical_max(signal) - h.physical_min(signal)) ./ (h.digital_max(signal) - h.digital_min(signal)))' / scaled;
  physical_min = h.physical_min(signal)';
  data = zeros(count, spr * records);
  block = max(1, floor(2 ^ 20 / record_bytes));
  if width == 3
    % where a block's bytes go among the int32s' (the low byte of each 0)
    order = [2; 3; 4];
    if ~little
      order = [3; 2; 1];
    end
    places = reshape(bsxfun(@plus, order, 4 * (0:count * spr * min(block, records) - 1)), [], 1);
  end
  for r = 1:block:records
    upto = min(records, r + block - 1);
    n = upto - r + 1;
    raw = reshape(bytes(layout.header_bytes + (r - 1) * record_bytes + 1:layout.header_bytes + upto * record_bytes), ...
                  record_bytes, n);
    raw = raw(rows, :);
    if width == 2
      if little
        v = typecast(raw(:), 'int16');
      else
        v = typecast(reshape(flipud(reshape(raw, 2, [])), [], 1), 'int16');
      end
    else
      wide = zeros(4 * numel(raw) / 3, 1, 'uint8');
      wide(places(1:numel(raw))) = raw;   % by index: much faster than wide(2:4, :) in Octave
      v = typecast(wide, 'int32');   % 256 times the value
    end
    % record by record each channel's samples in turn: channels by
    % positions, reordered as integers (2 or 4 bytes a value, not 8)
    v = double(reshape(permute(reshape(v, spr, count, n), [2 1 3]), count, spr * n));
    data(:, (r - 1) * spr + 1:upto * spr) = bsxfun(@plus, bsxfun(@times, bsxfun(@minus, v, low), step), ...
                                                   physical_min);
  end
end

function [notes, damaged] = tals(file_bytes, layout, which, first_row, per_record)
  % The annotations of all annotation signals (EDF_TAL_PARSE), by onset,
  % the time-keeping onset of the first record, and how many texts could
  % not be decoded whole.
  notes = struct('first', 0, 'onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  damaged = 0;
  width = layout.width;
  for s = reshape(which, 1, [])
    % the signal's bytes of each record, a column a record
    bytes = file_bytes(bsxfun(@plus, (first_row(s) + 1:first_row(s) + width * per_record(s))', ...
                              layout.header_bytes + layout.record_bytes * (0:layout.records - 1)));
    bytes = reshape(bytes, width * per_record(s), layout.records);
    if s == which(1) && ~isempty(bytes)
      head = double(bytes(1:min(end, 40), 1)');
      head(head > 127) = 32;   % only the onset is wanted: no text to decode
      first = regexp(char(head), '^[+-][0-9.]+', 'match', 'once');
      if ~isempty(first)
        notes.first = str2double(first);
      end
    end
    [found, lost] = edf_tal_parse(bytes(:)');
    damaged = damaged + lost;
    notes.onset = [notes.onset, found.onset];
    notes.duration = [notes.duration, found.duration];
    notes.text = [notes.text, found.text];
  end
end

function notes = with_sidecar(notes, filename)
  % A file that could not hold all its events says so (RECORDING_MARKS
  % 'elsewhere'); the annotations of its sidecar (EDF_SIDECAR) join the
  % file's, on the same clock (TAL onsets). One sidecar a file: a second
  % mark reads nothing more.
  moved = find(strcmp(recording_marks('kind', notes.text), 'elsewhere'));
  for k = moved(1:min(1, end))
    count = recording_marks('elsewhere_of', notes.text{k});
    sidecar = edf_sidecar(filename);
    if exist(sidecar, 'file') ~= 2
      warning('vexora:file:sidecarMissing', ['"%s" holds %d of its events in "%s", which is not beside it: ' ...
              'reading the events the file holds.'], filename, count, sidecar);
      continue;
    end
    found = edf_sidecar_read(sidecar);
    notes.onset = [notes.onset, found.onset];
    notes.duration = [notes.duration, found.duration];
    notes.text = [notes.text, found.text];
  end
  keep = true(1, numel(notes.onset));
  keep(moved) = false;
  [notes.onset, order] = sort(notes.onset(keep));
  duration = notes.duration(keep);
  text = notes.text(keep);
  notes.duration = duration(order);
  notes.text = text(order);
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
    elseif any(strcmp(units{k}, {'uV', 'mV', 'V', 'nV'}))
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

function start = start_of(h, offset)
  % Header date and time (UTC), the four-digit year from an EDF+
  % "Startdate dd-MMM-yyyy", NaN for EDF+'s unknown date "Startdate X".
  date = sscanf(h.start_date, '%d.%d.%d');
  clock = sscanf(h.start_time, '%d.%d.%d');
  if numel(date) ~= 3 || numel(clock) ~= 3 || strncmp(h.recording, 'Startdate X', 11)
    start = NaN;
    return;
  end
  year = date(3) + 1900 + 100 * (date(3) < 85);
  full = regexp(h.recording, '^Startdate \d\d-[A-Z]{3}-(\d{4})', 'tokens', 'once');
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
  error('vexora:file:badFormat', '"%s" is not a readable EDF+ or BDF+ recording: %s.', filename, why);
end

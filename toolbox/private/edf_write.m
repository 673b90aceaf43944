function info = edf_write(recording, filename, bdf, options)
% EDF_WRITE  Write a recording as a continuous EDF+ (16-bit) or BDF+ (24-bit) file.
%   INFO = EDF_WRITE(RECORDING, FILENAME, BDF, OPTIONS) writes FILENAME and
%   returns how every signal was stored (see vx_save for the layout and for
%   INFO's fields). BDF true writes BDF+, false EDF+. OPTIONS has the texts
%   patient_id, patient_name, recording_id and technician ('' for unknown).
%   RECORDING has passed recording_check.
  data = double(recording.data);
  [count, n] = size(data);
  if n == 0
    bad('A recording without samples cannot be stored as EDF+ or BDF+.');
  end
  if bdf
    bits = 24;
    kind = 'BDF';
  else
    bits = 16;
    kind = 'EDF';
  end
  width = bits / 8;
  dmin = -2 ^ (bits - 1);
  dmax = 2 ^ (bits - 1) - 1;
  rate = double(recording.rate);
  sample = double(recording.sample(:)');
  channels = recording.channels;
  labels = header_texts(channels.labels, 16, 'recording.channels.labels');
  units = header_texts(channels.units, 8, 'recording.channels.units');
  if any(strcmp(labels, [kind ' Annotations']))
    bad('recording.channels.labels must not use the name of the annotation signal, "%s Annotations".', kind);
  end
  is_counter = strcmp(channels.kinds, 'counter');

  % The file is the stream's continuous grid from its sample 0: what the
  % stream lost is filled in, never spliced out.
  grid = sample(end) + 1;
  previous = [-1, sample(1:end - 1)];
  at = find(sample - previous > 1);
  lost_from = previous(at) + 1;
  lost_count = sample(at) - previous(at) - 1;

  whole = floor(recording.start_time);
  if isempty(whole)
    whole = NaN;
  end
  tick = 1e7;  % TAL times are written to 0.1 us: far below a sample at any rate

  % Annotation TALs, the stream's own and those marking lost samples.
  given = recording.annotations;
  texts = [given.text(:)', arrayfun(@(k) sprintf('Samples lost: %d (%s ms)', lost_count(k), ...
                                                  num2str(1000 * lost_count(k) / rate)), ...
                                    1:numel(lost_count), 'UniformOutput', false)];
  onsets = [double(given.onset(:)'), lost_from / rate];
  durations = [NaN(1, numel(given.onset)), lost_count / rate];

  [duration, per_record] = record_layout(rate, count, width, onsets, tal_notes(texts, onsets, durations, tick), ...
                                         grid, tick);
  records = ceil(grid / per_record);
  if records > 99999999 || count > 9998
    bad('The recording is too long or has too many channels for an EDF+ or BDF+ header.');
  end
  padding = records * per_record - grid;
  if padding > 0
    texts{end + 1} = 'End of recording';
    onsets(end + 1) = grid / rate;
    durations(end + 1) = padding / rate;
  end
  [onsets, order] = sort(onsets);
  notes = tal_notes(texts(order), onsets, durations(order), tick);
  annotation_bytes = tal_layout(notes, onsets, records, duration, tick, width);
  annotation_samples = size(annotation_bytes, 1) / width;

  % Physical ranges from the data, so that nothing clips; physical 0 fills
  % the lost and padded positions, so it is in range whenever there are any.
  filled = ~isempty(lost_count) || padding > 0;
  modulus = 2 ^ bits;
  pmin_text = cell(1, count);
  pmax_text = cell(1, count);
  for c = 1:count
    if is_counter(c)
      pmin_text{c} = '0';
      pmax_text{c} = sprintf('%d', modulus - 1);
      continue;
    end
    lo = min(data(c, :));
    hi = max(data(c, :));
    if filled
      lo = min(lo, 0);
      hi = max(hi, 0);
    end
    if hi > lo
      margin = 0.01 * (hi - lo);
    else
      margin = 0.01 * max(abs(lo), 1);
    end
    pmin_text{c} = edf_number(lo - margin, -1);
    pmax_text{c} = edf_number(hi + margin, 1);
  end
  pmin = str2double(pmin_text);
  pmax = str2double(pmax_text);
  step = (pmax - pmin) / (dmax - dmin);
  fill = min(max(round(-pmin ./ step + dmin), dmin), dmax);
  fill(is_counter) = dmin;

  % Header.
  ns = count + 1;
  transducers = cell(1, ns);
  for c = 1:count
    transducers{c} = transducer_text(channels.kinds{c}, channels.electrodes(c), modulus);
  end
  transducers{ns} = '';
  if bdf
    version = [char(255) 'BIOSEMI'];
  else
    version = '0';
  end
  [date_field, time_field, startdate] = start_fields(whole);
  patient = sprintf('%s X X %s', subfield(options.patient_id, true), subfield(options.patient_name, true));
  if numel(patient) > 80
    bad('PatientId and PatientName must fit in 80 characters together.');
  end
  identification = sprintf('Startdate %s %s %s ', startdate, subfield(options.recording_id, true), ...
                           subfield(options.technician, true));
  if numel(identification) > 79
    bad('RecordingId and Technician are too long for the 80-character recording identification.');
  end
  device = equipment(recording);
  identification = [identification, device(1:min(end, 80 - numel(identification)))];
  header = [field(version, 8), field(patient, 80), field(identification, 80), field(date_field, 8), ...
            field(time_field, 8), field(sprintf('%d', 256 * (ns + 1)), 8), field([kind '+C'], 44), ...
            field(sprintf('%d', records), 8), field(tal_time(round(duration * tick), tick, false), 8), ...
            field(sprintf('%d', ns), 4), ...
            fields([labels, {[kind ' Annotations']}], 16), fields(transducers, 80), fields([units, {''}], 8), ...
            fields([pmin_text, {'-1'}], 8), fields([pmax_text, {'1'}], 8), ...
            fields(repmat({sprintf('%d', dmin)}, 1, ns), 8), fields(repmat({sprintf('%d', dmax)}, 1, ns), 8), ...
            fields(repmat({''}, 1, ns), 80), ...
            fields([repmat({sprintf('%d', per_record)}, 1, count), {sprintf('%d', annotation_samples)}], 8), ...
            fields(repmat({''}, 1, ns), 32)];

  fid = fopen(filename, 'w', 'ieee-le');
  if fid < 0
    error('vexora:mex:fileError', 'Cannot open "%s" for writing.', filename);
  end
  try
    put(fid, double(header), filename);
    % Records are written in blocks of about four million values, each in
    % one vectorised pass: grid, digital values, record order, bytes.
    block = max(1, floor(4e6 / (count * per_record)));
    first = 1;
    for r0 = 0:block:records - 1
      r1 = min(records, r0 + block);
      g0 = r0 * per_record;
      span = (r1 - r0) * per_record;
      last = min(n, first + span - 1);
      inside = first - 1 + sum(sample(first:last) < g0 + span);
      values = data(:, first:inside);
      digital = round(bsxfun(@plus, bsxfun(@rdivide, bsxfun(@minus, values, pmin(:)), step(:)), dmin));
      digital(is_counter, :) = mod(round(values(is_counter, :)), modulus) + dmin;
      digital = min(max(digital, dmin), dmax);
      grid_block = repmat(fill(:), 1, span);
      grid_block(:, sample(first:inside) - g0 + 1) = digital;
      first = inside + 1;
      ordered = reshape(permute(reshape(grid_block, count, per_record, r1 - r0), [2 1 3]), ...
                        count * per_record, r1 - r0);
      put(fid, [to_bytes(ordered, bits); annotation_bytes(:, r0 + 1:r1)], filename);
    end
  catch err
    fclose(fid);
    delete(filename);
    rethrow(err);
  end
  if fclose(fid) ~= 0
    error('vexora:mex:fileError', 'Cannot finish writing "%s".', filename);
  end

  info = struct('format', [kind '+C'], 'quantisation', step, 'physical_min', pmin, 'physical_max', pmax, ...
                'digital_min', repmat(dmin, 1, count), 'digital_max', repmat(dmax, 1, count), ...
                'counter_modulus', modulus, 'record_duration', duration, 'samples_per_record', per_record, ...
                'records', records, 'lost_samples', sum(lost_count), 'padding_samples', padding);
end

function [duration, per_record] = record_layout(rate, count, width, onsets, notes, grid, tick)
  % The longest record at or under 1 s that holds a whole number of samples
  % and stays within the 61440 bytes readers are built for; the shortest
  % such record when none is that small.
  candidates = [1 0.5 0.25 0.2 0.125 0.1 0.05 0.04 0.025 0.02 0.01 0.008 0.005 0.004 0.002 0.001];
  samples = rate * candidates;
  whole = abs(samples - round(samples)) < 1e-6 * samples & round(samples) >= 1;
  candidates = candidates(whole);
  samples = round(samples(whole));
  if isempty(candidates)
    [p, q] = rat(rate, 1e-9 * rate);
    if abs(p / q - rate) > 1e-9 * rate || q > 100
      bad('recording.rate %.10g Hz gives no whole number of samples in a data record.', rate);
    end
    candidates = q;
    samples = p;
  end
  % Annotation bytes of the fullest record: a time-keeping TAL no longer
  % than the last record's, its annotations, and room for the end marker.
  keeping = numel(sprintf('%d', floor(grid / rate + 1))) + 12;
  lengths = cellfun('length', notes);
  for k = 1:numel(candidates)
    records = ceil(grid / samples(k));
    which = min(max(floor(round(onsets * tick) / round(candidates(k) * tick)), 0), records - 1);
    per = accumarray(which(:) + 1, lengths(:), [records, 1]);
    annotation = keeping + max([0; per]) + 2 * keeping + 20;
    bytes = width * (count * samples(k)) + width * ceil(annotation / width);
    if bytes <= 61440 || k == numel(candidates)
      duration = candidates(k);
      per_record = samples(k);
      return;
    end
  end
end

function notes = tal_notes(texts, onsets, durations, tick)
  % The bytes of one TAL per annotation.
  notes = cell(1, numel(texts));
  for k = 1:numel(texts)
    text = uint8(unicode2native(texts{k}, 'UTF-8'));
    text(text < 32 | text == 127) = 32;  % TAL delimiters and line breaks cannot be in a text
    stamp = tal_time(round(onsets(k) * tick), tick, true);
    stamp = stamp{1};
    if ~isnan(durations(k))
      stamp = [stamp char(21) tal_time(round(durations(k) * tick), tick, false)];
    end
    notes{k} = [uint8(double(stamp)), uint8(20), text, uint8([20 0])];
  end
end

function bytes = tal_layout(notes, onsets, records, duration, tick, width)
  % One column per data record: its time-keeping TAL, then the TALs of the
  % annotations whose onset falls in it, zero-filled to whole samples.
  d = round(duration * tick);
  keeping = tal_time((0:records - 1) * d, tick, true);
  keep_length = cellfun('length', keeping);
  which = min(max(floor(round(onsets * tick) / d), 0), records - 1) + 1;
  note_length = cellfun('length', notes);
  used = keep_length(:) + 3 + accumarray(which(:), note_length(:), [records, 1]);
  rows = width * ceil(max(used) / width);
  bytes = zeros(rows, records, 'uint8');
  stream = [keeping{:}];
  record_of = repelem(1:records, keep_length);
  starts = cumsum(keep_length) - keep_length;
  position = (1:numel(stream)) - starts(record_of);
  bytes((record_of - 1) * rows + position) = uint8(double(stream));
  bytes((0:records - 1) * rows + keep_length + 1) = 20;
  bytes((0:records - 1) * rows + keep_length + 2) = 20;
  fill = keep_length + 4;
  for k = 1:numel(notes)
    r = which(k);
    bytes(fill(r):fill(r) + note_length(k) - 1, r) = notes{k}(:);
    fill(r) = fill(r) + note_length(k);
  end
end

function out = tal_time(ticks, tick, signed)
  % Seconds as TALs write them: [+-]whole[.fraction], no trailing zeros.
  ticks = ticks(:)';
  whole = floor(abs(ticks) / tick);
  part = abs(ticks) - whole * tick;
  signs = repmat('+', 1, numel(ticks));
  signs(ticks < 0) = '-';
  text = sprintf('%c%d.%07d\n', [double(signs); whole; part]);
  out = regexp(text(1:end - 1), '\n', 'split');
  out = regexprep(regexprep(out, '0+$', ''), '\.$', '');
  if ~signed
    out = regexprep(out{1}, '^\+', '');
  end
end

function text = edf_number(value, direction)
  % The most precise decimal of at most 8 characters at or below (direction
  % -1) or at or above (+1) VALUE: header numbers have 8 characters, and the
  % readers scale with the number as written.
  for decimals = 7:-1:0
    scaled = value * 10 ^ decimals;
    if direction < 0
      scaled = floor(scaled);
    else
      scaled = ceil(scaled);
    end
    text = sprintf('%.*f', decimals, scaled / 10 ^ decimals);
    if numel(text) <= 8
      if any(text == '.')
        text = regexprep(regexprep(text, '0+$', ''), '\.$', '');
      end
      if strcmp(text, '-0')
        text = '0';
      end
      return;
    end
  end
  bad('recording.data holds values too large for an EDF+ or BDF+ header (%g).', value);
end

function text = transducer_text(kind, electrode, modulus)
  switch kind
    case 'EEG'
      if isfinite(electrode)
        text = sprintf('EEG electrode %d', round(electrode));
      else
        text = 'EEG electrode';
      end
    case 'accelerometer'
      text = 'Accelerometer';
    case 'gyroscope'
      text = 'Gyroscope';
    otherwise
      text = sprintf('Sample counter modulo %d', modulus);
  end
end

function [date_field, time_field, startdate] = start_fields(whole)
  % The header holds the second in which sample 0 falls, in UTC. The
  % fraction is not written: BioSig counts annotation onsets from the
  % header's second even when the first record starts later, so a subsecond
  % start would misplace every annotation there. An unknown start is written
  % as EDF+ writes one: 01.01.85 00.00.00 and "Startdate X".
  if isnan(whole)
    date_field = '01.01.85';
    time_field = '00.00.00';
    startdate = 'X';
    return;
  end
  days = floor(whole / 86400);
  seconds = whole - 86400 * days;
  v = datevec(datenum(1970, 1, 1) + days);
  if v(1) < 1985 || v(1) > 2084
    bad('recording.start_time must fall in the years 1985 to 2084, which EDF+ and BDF+ dates can hold.');
  end
  months = {'JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'};
  date_field = sprintf('%02d.%02d.%02d', v(3), v(2), mod(v(1), 100));
  time_field = sprintf('%02d.%02d.%02d', floor(seconds / 3600), floor(mod(seconds, 3600) / 60), mod(seconds, 60));
  startdate = sprintf('%02d-%s-%04d', v(3), months{v(2)}, v(1));
end

function text = equipment(recording)
  % name/model/serial/firmware in the one subfield EDF+ has for the equipment.
  if ~isfield(recording, 'device') || ~isstruct(recording.device)
    text = 'X';
    return;
  end
  device = recording.device;
  parts = {'', '', '', ''};
  names = {'name', 'model', 'serial_number', 'firmware_version'};
  for k = 1:4
    if isfield(device, names{k})
      value = device.(names{k});
      if isnumeric(value) && isscalar(value) && isfinite(value)
        parts{k} = sprintf('%.0f', double(value));
      elseif ischar(value)
        parts{k} = strrep(subfield(value, false), '/', '-');
      end
    end
  end
  if all(cellfun('isempty', parts))
    text = 'X';
  else
    text = strjoin(parts, '/');
  end
end

function text = subfield(text, strict)
  % An EDF+ identification subfield: printable ASCII, no spaces, X when unknown.
  if isempty(text)
    text = 'X';
    return;
  end
  codes = double(text);
  if any(codes < 32 | codes > 126)
    if strict
      bad('PatientId, PatientName, RecordingId and Technician must be printable ASCII.');
    end
    text(codes < 32 | codes > 126) = '_';
  end
  text = strrep(text, ' ', '_');
end

function out = header_texts(values, width, name)
  out = values(:)';
  for k = 1:numel(out)
    codes = double(out{k});
    if numel(codes) > width || any(codes < 32 | codes > 126)
      bad('%s{%d} must be printable ASCII of at most %d characters.', name, k, width);
    end
  end
end

function text = field(text, width)
  if numel(text) > width
    bad('"%s" does not fit its %d-character header field.', text, width);
  end
  text = [text, repmat(' ', 1, width - numel(text))];
end

function text = fields(values, width)
  text = '';
  for k = 1:numel(values)
    text = [text, field(values{k}, width)]; %#ok<AGROW>
  end
end

function bytes = to_bytes(digital, bits)
  % Little-endian two's complement, 2 or 3 bytes per value, record by record.
  [rows, records] = size(digital);
  [~, ~, endian] = computer();
  if bits == 16
    bytes = reshape(typecast(int16(digital(:)'), 'uint8'), 2, []);
  else
    bytes = reshape(typecast(int32(digital(:)'), 'uint8'), 4, []);
  end
  if endian == 'B'
    bytes = flipud(bytes);
  end
  bytes = reshape(bytes(1:bits / 8, :), rows * bits / 8, records);
end

function put(fid, bytes, filename)
  if fwrite(fid, bytes, 'uint8') ~= numel(bytes)
    error('vexora:mex:fileError', 'Cannot write "%s" (disk full?).', filename);
  end
end

function bad(message, varargin)
  error('vexora:mex:invalidArgument', message, varargin{:});
end

function recording = bv_read(filename)
% BV_READ  Read a BrainVision recording (.vhdr with its .vmrk and .eeg) into a recording struct.
%   RECORDING = BV_READ(FILENAME) reads the header FILENAME, the data file
%   and the marker file it names (in its folder), as VX_LOAD describes it:
%   multiplexed data as IEEE_FLOAT_32, INT_16 or INT_32 (little-endian,
%   scaled by each channel's resolution), the kind of each channel from its
%   unit (uV with or without the micro sign, mV, V: EEG; g: accelerometer; deg/s: gyroscope; none or
%   n/a: the counter, stored modulo 2^24 by BV_SAVE), annotations from the
%   markers ("Comment" markers by their description, others as
%   "TYPE/DESCRIPTION"), the start from the "New Segment" marker's date,
%   the streams' clock fits from the header's comment lines (BV_SAVE).
%   Both text files are read in the encoding they name (READ_TEXT below);
%   the warning 'vexora:file:badText' counts the texts that lost bytes.
%   Raises 'vexora:file:unreadable' for a file that cannot be read and
%   'vexora:file:badFormat' for content that is not such a recording.
  layout = bv_layout();
  header_lines = read_text(filename);
  header = sections(header_lines);
  if ~isfield(header, 'common_infos') || ~isfield(header, 'channel_infos')
    bad(filename, 'it has no [Common Infos] or [Channel Infos]');
  end
  common = header.common_infos;
  if ~strcmpi(value_of(common, 'DataFormat', 'BINARY'), 'BINARY') || ...
     ~strcmpi(value_of(common, 'DataOrientation', 'MULTIPLEXED'), 'MULTIPLEXED')
    bad(filename, 'only binary multiplexed data are read');
  end
  count = str2double(value_of(common, 'NumberOfChannels', ''));
  interval = str2double(value_of(common, 'SamplingInterval', ''));
  if ~(count >= 1) || count ~= round(count) || ~(interval > 0) || isinf(interval)
    bad(filename, 'NumberOfChannels or SamplingInterval is missing or not a positive number');
  end
  % Each channel has its line in [Channel Infos]: a count beyond them is
  % refused before a row is made for each.
  if count > numel(fieldnames(header.channel_infos))
    bad(filename, sprintf('NumberOfChannels is %d; [Channel Infos] describes fewer', count));
  end
  rate = 1e6 / interval;
  if abs(rate - round(rate)) < 1e-9 * rate
    rate = round(rate);
  end
  format = 'IEEE_FLOAT_32';
  if isfield(header, 'binary_infos')
    format = upper(value_of(header.binary_infos, 'BinaryFormat', format));
  end
  formats = {'IEEE_FLOAT_32', 'single', 4; 'INT_16', 'int16', 2; 'INT_32', 'int32', 4};
  row = find(strcmp(format, formats(:, 1)), 1);
  if isempty(row)
    bad(filename, sprintf('its BinaryFormat %s is not read', format));
  end

  labels = cell(1, count);
  units = cell(1, count);
  resolution = ones(count, 1);
  for k = 1:count
    entry = value_of(header.channel_infos, sprintf('Ch%d', k), '');
    parts = regexp(entry, ',', 'split');
    if isempty(entry) || numel(parts) < 1
      bad(filename, sprintf('channel %d is not described', k));
    end
    parts(end + 1:4) = {''};
    labels{k} = bv_escape(parts{1}, true);
    if ~isempty(parts{3})
      resolution(k) = str2double(parts{3});
    end
    units{k} = strtrim(parts{4});
  end
  [kinds, units] = kinds_of(units, labels);
  channels = struct('labels', {labels}, 'kinds', {kinds}, 'units', {units}, 'electrodes', NaN(1, count));

  data_file = file_beside(filename, value_of(common, 'DataFile', ''), 'DataFile');
  bytes = file_regular(data_file, sprintf('the data file "%s" names', filename));
  if mod(bytes, count * formats{row, 3}) ~= 0
    bad(filename, sprintf('its data file holds %d bytes, not a whole number of samples of %d channels', bytes, count));
  end
  fid = fopen(data_file, 'r', 'ieee-le');
  if fid < 0
    error('vexora:file:unreadable', 'Cannot open "%s", the data file "%s" names.', data_file, filename);
  end
  values = fread(fid, Inf, [formats{row, 2} '=>double']);
  fclose(fid);
  if mod(numel(values), count) ~= 0
    bad(filename, sprintf('its data file holds %d values, not a whole number of %d channels', numel(values), count));
  end
  grid = reshape(values, count, []);
  if any(resolution ~= 1)
    grid = bsxfun(@times, grid, resolution);   % no matrix of the resolutions beside the data
  end

  [notes, start_time] = markers(filename, common, rate, layout);
  recording = recording_from_grid(grid, rate, notes, channels, start_time, ...
                                  struct('name', '', 'model', '', 'serial_number', NaN, 'firmware_version', ''), ...
                                  layout.counter_modulus);
  fits = clock_fits(header_lines, layout);
  if ~isempty(fits)
    recording.clock_fit = fits;
  end
end

function fits = clock_fits(text, layout)
  % The clock fits of the header's comment lines ("Clock fit at T s: drift ...").
  fits = [];
  found = regexp(text, ['^' layout.clock_fit ' at ([-+0-9.eE]+) s: (drift [^\r\n]*)'], 'tokens', 'lineanchors');
  for k = 1:numel(found)
    fit = recording_marks('clock_fit', ['Clock fit: ' found{k}{2}]);
    fit.onset = str2double(found{k}{1});
    if isempty(fits)
      fits = fit;
    else
      fits(end + 1) = fit; %#ok<AGROW>
    end
  end
end

function [kinds, units] = kinds_of(file_units, labels)
  units = recording_channel_types('unit', file_units);
  kinds = cell(size(units));
  for k = 1:numel(units)
    switch units{k}
      case {'uV', 'mV', 'V', 'nV'}
        kinds{k} = 'EEG';
      case 'g'
        kinds{k} = 'accelerometer';
      case 'deg/s'
        kinds{k} = 'gyroscope';
      otherwise
        if isempty(units{k}) || ~isempty(regexpi(labels{k}, 'counter', 'once'))
          kinds{k} = 'counter';
          units{k} = '';
        else
          kinds{k} = 'EEG';
        end
    end
  end
end

function [notes, start_time] = markers(filename, common, rate, layout)
  % Every "Mk<n>=type,description,position,points[,channel[,date]]" line
  % of the [Marker Infos] section (a line ends at its first CR or LF), in
  % the order of their numbers. The lines and their fields are found from
  % where their delimiters lie, for all lines at once, so no text is made
  % per marker but its description.
  notes = struct('onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  start_time = NaN;
  name = value_of(common, 'MarkerFile', '');
  if isempty(name)
    return;
  end
  text = read_text(file_beside(filename, name, 'MarkerFile'));
  section = regexp(text, '^\[Marker Infos\][^\n]*$', 'end', 'once', 'lineanchors');
  if isempty(section)
    return;
  end
  body = text(section + 1:end);
  next = regexp(body, '^\[', 'once', 'lineanchors');   % the section after it, if any
  if ~isempty(next)
    body = body(1:next - 1);
  end
  f = fields_of(body);
  if isempty(f.number)
    return;
  end
  [~, order] = sort(f.number);
  f = structfun(@(v) v(order), f, 'UniformOutput', false);
  positions = numbers_of(body, f.position, f.points - 2);
  points = numbers_of(body, f.points, f.rest - 1);
  segments = is_text(body, f.type, f.text - 2, layout.segment);
  for k = find(segments, 1)
    rest = regexp(body(f.rest(k):f.last(k)), '^,[^,]*,(\d{20})\s*$', 'tokens', 'once');
    if ~isempty(rest)
      start_time = unix_of(rest{1});
    end
  end
  keep = ~segments;
  other = keep & ~is_text(body, f.type, f.text - 2, layout.comment) & ~is_text(body, f.type, f.text - 2, layout.bad);
  texts = texts_of(body, f.text, f.position - 2);
  if any(other)
    texts(other) = strcat(texts_of(body, f.type(other), f.text(other) - 2), '/', texts(other));
  end
  notes.onset = (positions(keep) - 1) / rate;
  notes.duration = max(points(keep), 0) / rate;
  notes.text = texts(keep);
end

function f = fields_of(body)
  % For each marker line: its number and where its fields start (type,
  % text, position, points, and the rest from the comma after points, if
  % any) and where the line ends; found in blocks of whole lines
  % (FILE_BLOCKS), which keeps the cost linear in a long section's length.
  cuts = file_blocks(body, 262144, char([10 13]));
  parts = cell(1, numel(cuts) - 1);
  for k = 1:numel(parts)
    parts{k} = structfun(@(v) v + cuts(k), line_fields(body(cuts(k) + 1:cuts(k + 1))), 'UniformOutput', false);
  end
  parts = [parts{:}];
  f = struct('type', [parts.type], 'text', [parts.text], 'position', [parts.position], ...
             'points', [parts.points], 'rest', [parts.rest], 'last', [parts.last]);
  f.number = numbers_of(body, [parts.first] + 2, f.type - 2);
end

function f = line_fields(body)
  % fields_of over one block, positions in it.
  n = numel(body);
  breaks = find(body == char(10) | body == char(13));
  first = [1, breaks + 1];
  last = [breaks - 1, n];
  line = first <= last - 3;   % room for "Mk0=" at least
  line(line) = body(first(line)) == 'M' & body(first(line) + 1) == 'k';
  first = first(line);
  last = last(line);
  equals = file_next_at(body == '=', first + 2);
  others = cumsum([0, body < '0' | body > '9']);
  ok = equals <= last & equals > first + 2;
  ok(ok) = others(equals(ok)) == others(first(ok) + 2);   % digits only between "Mk" and "="
  % the first four commas after "=", on its line
  commas = [find(body == ','), Inf(1, 4)];
  before = cumsum(body == ',');
  after = zeros(size(equals));
  after(ok) = before(equals(ok));
  c1 = commas(after + 1);
  c2 = commas(after + 2);
  c3 = commas(after + 3);
  c4 = commas(after + 4);
  ok = ok & c3 <= last;
  c4(c4 > last) = last(c4 > last) + 1;
  f = struct('first', first(ok), 'type', equals(ok) + 1, 'text', c1(ok) + 1, 'position', c2(ok) + 1, ...
             'points', c3(ok) + 1, 'rest', c4(ok), 'last', last(ok));
end

function values = numbers_of(body, first, last)
  % str2double of each body(first(k):last(k)): up to 15 digits (exact)
  % read by one sscanf over them all, anything else by str2double.
  values = NaN(size(first));
  width = last - first + 1;
  short = find(width >= 1 & width <= 15);
  row = file_slices(body, first(short), last(short), ' ');
  others = cumsum([0, row < '0' | row > '9']);   % a slice's own and the space after it
  ends = cumsum(width(short) + 1);
  plain = false(size(first));
  plain(short) = others(ends + 1) - others(ends - width(short)) == 1;
  if any(plain)
    values(plain) = sscanf(file_slices(body, first(plain), last(plain), ' '), '%f')';
  end
  for k = find(~plain)
    values(k) = str2double(body(first(k):last(k)));
  end
end

function hit = is_text(body, first, last, word)
  % Whether each body(first(k):last(k)) is WORD.
  hit = false(size(first));
  maybe = find(last - first + 1 == numel(word));
  if ~isempty(maybe)
    chars = body(bsxfun(@plus, first(maybe)', 0:numel(word) - 1));
    hit(maybe) = all(bsxfun(@eq, reshape(chars, numel(maybe), []), word), 2)';
  end
end

function texts = texts_of(body, first, last)
  % Each body(first(k):last(k)) as BV_ESCAPE reads it back, cut from one
  % row of them all.
  texts = cell(1, 0);
  if isempty(first)
    return;
  end
  row = bv_escape(file_slices(body, first, last, char(10)), true);
  ends = find(row == char(10));
  row(ends) = [];
  texts = mat2cell(row, 1, diff([0, ends]) - 1);
end

function t = unix_of(stamp)
  v = sscanf(stamp, '%4d%2d%2d%2d%2d%2d%6d');
  if numel(v) ~= 7
    t = NaN;
    return;
  end
  t = (datenum(v(1), v(2), v(3)) - datenum(1970, 1, 1)) * 86400 + v(4) * 3600 + v(5) * 60 + v(6) + v(7) / 1e6;
end

function text = read_text(filename)
  % A header or marker file in the encoding it names: a byte-order mark,
  % else its "Codepage=" line (UTF-8; ANSI, and ANSI when there is none,
  % read as TEXT_DECODE's 'auto'). Its texts lie between line breaks and
  % commas; those that cannot be decoded keep their readable part and are
  % counted in a warning.
  [text, damaged] = file_read_text(filename, @codepage, [10 13 44]);
  if damaged > 0
    warning('vexora:file:badText', ['"%s" holds %d texts (labels, units or markers) that are not valid in the ' ...
            'encoding it names: reading what could be decoded of them; save the file as UTF-8 ' ...
            '(Codepage=UTF-8) with the program that wrote it to keep them whole.'], filename, damaged);
  end
end

function encoding = codepage(bytes)
  % The encoding a "Codepage=" line names; its bytes are ASCII, others are masked.
  ascii = double(bytes);
  ascii(ascii > 127 | ascii == 0) = 63;
  % A code page's name is one word (UTF-8, ANSI): the first after the '='.
  name = regexp(char(ascii), '^[ \t]*Codepage[ \t]*=[ \t]*(\S*)', 'tokens', 'once', 'lineanchors');
  encoding = 'auto';
  if ~isempty(name) && any(strcmpi(strrep(name{1}, '-', ''), {'UTF8', 'UTF-8'}))
    encoding = 'UTF-8';
  end
end

function s = sections(text)
  % Sections as struct fields (lower case, spaces as '_'), each a struct of
  % its KEY=VALUE lines; ';' starts a comment line.
  s = struct();
  current = '';
  lines = regexp(text, '\r?\n', 'split');
  for k = 1:numel(lines)
    line = lines{k};
    if isempty(line) || line(1) == ';'
      continue;
    end
    head = regexp(line, '^\[(.+)\]\s*$', 'tokens', 'once');
    if ~isempty(head)
      current = lower(regexprep(strtrim(head{1}), '[^A-Za-z0-9]+', '_'));
      s.(current) = struct();
      continue;
    end
    at = find(line == '=', 1);
    if isempty(current) || isempty(at)
      continue;
    end
    key = regexprep(strtrim(line(1:at - 1)), '[^A-Za-z0-9_]', '_');
    if ~isempty(key) && isvarname(key)
      s.(current).(key) = line(at + 1:end);
    end
  end
end

function v = value_of(section, key, default)
  v = default;
  if isfield(section, key)
    v = strtrim(section.(key));
  end
end

function bad(filename, why)
  error('vexora:file:badFormat', '"%s" is not a BrainVision recording vx_load reads: %s.', filename, why);
end

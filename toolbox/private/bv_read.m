function recording = bv_read(filename)
% BV_READ  Read a BrainVision recording (.vhdr with its .vmrk and .eeg) into a recording struct.
%   RECORDING = BV_READ(FILENAME) reads the header FILENAME, the data file
%   and the marker file it names (in its folder), as VX_LOAD describes it:
%   multiplexed data as IEEE_FLOAT_32, INT_16 or INT_32 (little-endian,
%   scaled by each channel's resolution), the kind of each channel from its
%   unit (uV with or without the micro sign, mV, V: EEG; g: accelerometer; deg/s: gyroscope; none or
%   n/a: the counter, stored modulo 2^24 by BV_SAVE), annotations from the
%   markers ("Comment" markers by their description, others as
%   "TYPE/DESCRIPTION"), the start from the "New Segment" marker's date.
%   Raises 'vexora:file:unreadable' for a file that cannot be read and
%   'vexora:file:badFormat' for content that is not such a recording.
  layout = bv_layout();
  folder = fileparts(filename);
  header = sections(file_read_text(filename));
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
  if ~(count >= 1) || ~(interval > 0)
    bad(filename, 'NumberOfChannels or SamplingInterval is missing');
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

  data_file = fullfile(folder, value_of(common, 'DataFile', ''));
  fid = fopen(data_file, 'r', 'ieee-le');
  if fid < 0
    error('vexora:file:unreadable', 'Cannot open "%s", the data file "%s" names.', data_file, filename);
  end
  values = fread(fid, Inf, [formats{row, 2} '=>double']);
  fclose(fid);
  if mod(numel(values), count) ~= 0
    bad(filename, sprintf('its data file holds %d values, not a whole number of %d channels', numel(values), count));
  end
  grid = reshape(values, count, []) .* repmat(resolution, 1, numel(values) / count);

  [notes, start_time] = markers(folder, common, rate, layout);
  recording = recording_from_grid(grid, rate, notes, channels, start_time, ...
                                  struct('name', '', 'model', '', 'serial_number', NaN, 'firmware_version', ''), ...
                                  layout.counter_modulus);
end

function [kinds, units] = kinds_of(file_units, labels)
  units = format_channel_types('unit', file_units);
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

function [notes, start_time] = markers(folder, common, rate, layout)
  % Every "Mk<n>=type,description,position,points[,channel[,date]]" line
  % of the [Marker Infos] section, read in one pattern match, in the order
  % of their numbers.
  notes = struct('onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  start_time = NaN;
  name = value_of(common, 'MarkerFile', '');
  if isempty(name)
    return;
  end
  text = file_read_text(fullfile(folder, name));
  section = regexp(text, '^\[Marker Infos\][^\n]*$', 'end', 'once', 'lineanchors');
  if isempty(section)
    return;
  end
  body = text(section + 1:end);
  next = regexp(body, '^\[', 'once', 'lineanchors');   % the section after it, if any
  if ~isempty(next)
    body = body(1:next - 1);
  end
  fields = regexp(body, '^Mk(\d+)=([^,\r\n]*),([^,\r\n]*),([^,\r\n]*),([^,\r\n]*)([^\r\n]*)', 'tokens', ...
                  'lineanchors');
  if isempty(fields)
    return;
  end
  fields = reshape([fields{:}], 6, []);
  [~, order] = sort(str2double(fields(1, :)));
  fields = fields(:, order);
  types = bv_escape(fields(2, :), true);
  texts = bv_escape(fields(3, :), true);
  positions = str2double(fields(4, :));
  points = str2double(fields(5, :));
  segments = strcmp(types, layout.segment);
  for k = find(segments, 1)
    rest = regexp(fields{6, k}, '^,[^,]*,(\d{20})\s*$', 'tokens', 'once');
    if ~isempty(rest)
      start_time = unix_of(rest{1});
    end
  end
  other = ~segments & ~strcmp(types, layout.comment) & ~strcmp(types, layout.bad);
  texts(other) = strcat(types(other), '/', texts(other));
  keep = ~segments;
  notes.onset = (positions(keep) - 1) / rate;
  notes.duration = max(points(keep), 0) / rate;
  notes.text = texts(keep);
end

function t = unix_of(stamp)
  v = sscanf(stamp, '%4d%2d%2d%2d%2d%2d%6d');
  if numel(v) ~= 7
    t = NaN;
    return;
  end
  t = (datenum(v(1), v(2), v(3)) - datenum(1970, 1, 1)) * 86400 + v(4) * 3600 + v(5) * 60 + v(6) + v(7) / 1e6;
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

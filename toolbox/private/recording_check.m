function recording_check(recording, filename)
% RECORDING_CHECK  Refuse a recording struct that vx_save cannot store faithfully.
%   RECORDING_CHECK(RECORDING) returns nothing when RECORDING has the fields
%   and shapes of a recording (see vx_record) and raises
%   'vexora:mex:invalidArgument' naming the first field that is wrong. Of
%   the fields vx_save does not read, time, duration, device, drops, gaps,
%   clipped, clock_fit, channels.full_scale and annotations.sample are
%   checked for their kind and size where they are there. NaN and +-Inf
%   samples are allowed: vx_save stores and marks them.
%   RECORDING_CHECK(RECORDING, FILENAME) checks a recording read from the
%   file FILENAME and raises 'vexora:file:badFormat' instead.
  if nargin < 2
    filename = '';
  end
  fail = @(message, varargin) refuse(filename, message, varargin{:});
  if ~isstruct(recording) || ~isscalar(recording)
    fail('RECORDING must be a scalar struct.');
  end
  if all(isfield(recording, {'available', 'chunk_sizes'})) && ~isfield(recording, 'annotations')
    fail(['RECORDING is a block of samples as vx_read returns it, not a recording: a block has no events, ' ...
          'start time or device. Record with vx_record (vx_record(30) keeps 30 s in memory; with ''File'' ' ...
          'it is written as it runs) and pass what it returns.']);
  end
  need(fail, recording, 'recording', {'data', 'sample', 'rate', 'channels', 'annotations', 'start_time'});
  data = recording.data;
  if ~isnumeric(data) || ~isreal(data) || ~ismatrix(data)
    fail('recording.data must be a real channels-by-samples matrix.');
  end
  [count, n] = size(data);
  if count < 1
    fail('recording.data must have at least one channel.');
  end
  sample = recording.sample;
  if ~is_row(sample, n)
    fail('recording.sample must be 1-by-%d, one position per sample.', n);
  end
  sample = double(sample);
  if any(~isfinite(sample) | sample < 0 | sample ~= round(sample)) || any(diff(sample) <= 0)
    fail('recording.sample must hold increasing whole sample positions from 0.');
  end
  rate = recording.rate;
  if ~isnumeric(rate) || ~isscalar(rate) || ~isreal(rate) || ~isfinite(rate) || rate <= 0
    fail('recording.rate must be a positive number of samples per second.');
  end

  channels = recording.channels;
  if ~isstruct(channels) || ~isscalar(channels)
    fail('recording.channels must be a scalar struct.');
  end
  need(fail, channels, 'recording.channels', {'labels', 'kinds', 'units', 'electrodes'});
  texts(fail, channels.labels, 'recording.channels.labels', count);
  texts(fail, channels.kinds, 'recording.channels.kinds', count);
  texts(fail, channels.units, 'recording.channels.units', count);
  kinds = {'EEG', 'accelerometer', 'gyroscope', 'counter'};
  if ~all(ismember(channels.kinds, kinds))
    fail('recording.channels.kinds must each be ''EEG'', ''accelerometer'', ''gyroscope'' or ''counter''.');
  end
  if ~isnumeric(channels.electrodes) || ~isreal(channels.electrodes) || numel(channels.electrodes) ~= count
    fail('recording.channels.electrodes must hold %d numbers, NaN for rows without an electrode.', count);
  end
  if isfield(channels, 'full_scale') && ~(isnumeric(channels.full_scale) && isreal(channels.full_scale) && ...
                                          numel(channels.full_scale) == count)
    fail('recording.channels.full_scale must hold %d numbers, one range per row.', count);
  end

  notes = recording.annotations;
  if ~isstruct(notes) || ~isscalar(notes)
    fail('recording.annotations must be a scalar struct.');
  end
  need(fail, notes, 'recording.annotations', {'onset', 'text'});
  onset = notes.onset;
  if ~isnumeric(onset) || ~isreal(onset) || ~all(isfinite(onset(:)))
    fail('recording.annotations.onset must hold finite times in seconds.');
  end
  texts(fail, notes.text, 'recording.annotations.text', numel(onset));
  if isfield(notes, 'sample') && ~(isnumeric(notes.sample) && isreal(notes.sample) && ...
                                   numel(notes.sample) == numel(onset))
    fail('recording.annotations.sample must hold %d positions, one per onset.', numel(onset));
  end

  start = recording.start_time;
  if ~isnumeric(start) || numel(start) > 1 || ~isreal(start) || any(isinf(start))
    fail('recording.start_time must be seconds since the Unix epoch, or NaN or [] when unknown.');
  end
  optional(fail, recording, n);
end

function optional(fail, recording, n)
  % The fields vx_load and vx_record return besides those vx_save reads.
  if isfield(recording, 'time') && ~is_row(recording.time, n)
    fail('recording.time must be 1-by-%d, one time per sample.', n);
  end
  if isfield(recording, 'duration')
    d = recording.duration;
    if ~isnumeric(d) || ~isscalar(d) || ~isreal(d) || ~(d >= 0) || isinf(d)
      fail('recording.duration must be a number of seconds.');
    end
  end
  for name = {'device', 'drops', 'gaps', 'clipped'}
    if isfield(recording, name{1}) && ~(isstruct(recording.(name{1})) && isscalar(recording.(name{1})))
      fail('recording.%s must be a scalar struct.', name{1});
    end
  end
  if isfield(recording, 'clock_fit') && ~(isstruct(recording.clock_fit) || isempty(recording.clock_fit))
    fail('recording.clock_fit must be a struct array or [].');
  end
end

function ok = is_row(value, n)
  ok = isnumeric(value) && isreal(value) && (isequal(size(value), [1, n]) || (n == 0 && isempty(value)));
end

function need(fail, s, name, fields)
  missing = fields(~isfield(s, fields));
  if ~isempty(missing)
    fail('%s has no field "%s".', name, missing{1});
  end
end

function texts(fail, value, name, count)
  % each a char row or empty, tested over all at once
  if ~iscell(value) || numel(value) ~= count || ~all(cellfun('isclass', value, 'char')) ...
     || ~all(cellfun('ndims', value) == 2 & (cellfun('size', value, 1) == 1 | cellfun('isempty', value)))
    fail('%s must be a cell array of %d texts.', name, count);
  end
end

function refuse(filename, message, varargin)
  if isempty(filename)
    check_misuse('', message, varargin{:});
  end
  error('vexora:file:badFormat', ['"%s" is not a recording vx_load reads: ' message], filename, varargin{:});
end

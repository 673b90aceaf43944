function recording_check(recording)
% RECORDING_CHECK  Refuse a recording struct that vx_save cannot store faithfully.
%   RECORDING_CHECK(RECORDING) returns nothing when RECORDING has the fields
%   and shapes of a recording (see vx_record) and raises
%   'vexora:mex:invalidArgument' naming the first field that is wrong. Fields
%   that vx_save does not read (time, device, drops, duration) are not
%   checked beyond being there or not. NaN and +-Inf samples are allowed:
%   vx_save stores and marks them.
  if ~isstruct(recording) || ~isscalar(recording)
    fail('RECORDING must be a scalar struct.');
  end
  need(recording, 'recording', {'data', 'sample', 'rate', 'channels', 'annotations', 'start_time'});
  data = recording.data;
  if ~isnumeric(data) || ~isreal(data) || ~ismatrix(data)
    fail('recording.data must be a real channels-by-samples matrix.');
  end
  [count, n] = size(data);
  if count < 1
    fail('recording.data must have at least one channel.');
  end
  sample = recording.sample;
  if ~isnumeric(sample) || ~isequal(size(sample), [1, n]) && ~(n == 0 && isempty(sample))
    fail('recording.sample must be 1-by-%d, one position per sample.', n);
  end
  sample = double(sample);
  if any(sample < 0 | sample ~= round(sample)) || any(diff(sample) <= 0)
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
  need(channels, 'recording.channels', {'labels', 'kinds', 'units', 'electrodes'});
  texts(channels.labels, 'recording.channels.labels', count);
  texts(channels.kinds, 'recording.channels.kinds', count);
  texts(channels.units, 'recording.channels.units', count);
  kinds = {'EEG', 'accelerometer', 'gyroscope', 'counter'};
  if ~all(ismember(channels.kinds, kinds))
    fail('recording.channels.kinds must each be ''EEG'', ''accelerometer'', ''gyroscope'' or ''counter''.');
  end
  if ~isnumeric(channels.electrodes) || numel(channels.electrodes) ~= count
    fail('recording.channels.electrodes must hold %d numbers, NaN for rows without an electrode.', count);
  end

  notes = recording.annotations;
  if ~isstruct(notes) || ~isscalar(notes)
    fail('recording.annotations must be a scalar struct.');
  end
  need(notes, 'recording.annotations', {'onset', 'text'});
  onset = notes.onset;
  if ~isnumeric(onset) || ~isreal(onset) || ~all(isfinite(onset(:)))
    fail('recording.annotations.onset must hold finite times in seconds.');
  end
  texts(notes.text, 'recording.annotations.text', numel(onset));

  start = recording.start_time;
  if ~isnumeric(start) || numel(start) > 1 || ~isreal(start) || any(isinf(start))
    fail('recording.start_time must be seconds since the Unix epoch, or NaN or [] when unknown.');
  end
end

function need(s, name, fields)
  missing = fields(~isfield(s, fields));
  if ~isempty(missing)
    fail('%s has no field "%s".', name, missing{1});
  end
end

function texts(value, name, count)
  % each a char row or empty, tested over all at once
  if ~iscell(value) || numel(value) ~= count || ~all(cellfun('isclass', value, 'char')) ...
     || ~all(cellfun('ndims', value) == 2 & (cellfun('size', value, 1) == 1 | cellfun('isempty', value)))
    fail('%s must be a cell array of %d texts.', name, count);
  end
end

function fail(message, varargin)
  vx_misuse('', message, varargin{:});
end

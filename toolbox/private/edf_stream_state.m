function s = edf_stream_state(plan, filename)
% EDF_STREAM_STATE  A new writer's state: the header's values and the policy applied to PLAN.
%   S = EDF_STREAM_STATE(PLAN, FILENAME) checks PLAN (see EDF_STREAM_OPEN)
%   and returns the state EDF_STREAM_OPEN keeps in its handle for FILENAME:
%   ranges, record layout, header values, the queues of annotations and the
%   running counts, nothing yet written. Every record keeps room for the
%   mark that names the events sidecar (EDF_SIDECAR), should the file end
%   with events it cannot hold.
  bdf = strcmpi(plan.format, 'BDF');
  if ~bdf && ~strcmpi(plan.format, 'EDF')
    bad('The format must be ''EDF'' or ''BDF''.');
  end
  kind = upper(plan.format);
  bits = 16 + 8 * bdf;
  channels = plan.channels;
  count = numel(channels.kinds);
  rate = double(plan.rate);
  text_bytes = edf_text_fit();
  if isfield(plan, 'annotation_text_bytes')
    text_bytes = plan.annotation_text_bytes;
  end
  event_bytes = 0;
  if isfield(plan, 'event_bytes')
    event_bytes = plan.event_bytes;
  end
  longest = 1;
  if isfield(plan, 'longest_record')
    longest = plan.longest_record;
  end
  reserve = numel(edf_tal(99999999.9999999, NaN, recording_marks('elsewhere', 999999999)));
  ranges = edf_ranges(channels, bits);
  [duration, spr, slot] = edf_record_length(rate, count, bits / 8, double(plan.samples_hint), text_bytes, ...
                                            event_bytes, reserve, longest);
  if count > 9998
    bad('An EDF+ or BDF+ header holds at most 9998 signals.');
  end

  s = struct('format', [kind '+C'], 'bits', bits, 'width', bits / 8, 'count', count, 'rate', rate, ...
             'labels', {channels.labels(:)'}, 'ranges', ranges, 'duration', duration, 'per_record', spr, ...
             'slot_bytes', slot, 'limit', slot - reserve, 'text_bytes', text_bytes, ...
             'data_bytes', bits / 8 * count * spr);
  s.record_bytes = s.data_bytes + slot;
  s.header_bytes = 256 * (count + 2);
  s.ids = plan.ids;
  s.device = plan.device;
  s.start = double(plan.start_time);
  identity = edf_identity(plan.ids, plan.device, s.start);
  s.header = header_values(s, identity, kind, channels);
  % columns converted at once, bounded memory: whole records, so that
  % appends from a record's start never join a window to what came before
  s.window = spr * max(1, floor(1e6 / count / spr));
  s.buffer = zeros(count, spr);
  s.buffered = 0;
  s.next = 0;             % the next position on the file's timeline
  s.records = 0;          % complete records written
  s.counted = 0;          % the record count the header holds
  % Annotations wait in two queues, the writer's own marks and the events
  % given to it, until a record with room is written; each record takes
  % the marks first. used: bytes of each record's annotation signal taken.
  s.marks = edf_queue_new();
  s.events = edf_queue_new();
  s.used = zeros(1, 0);
  s.lead = zeros(1, 0, 'uint8');  % the end padding's mark, first in the last record
  s.refill = 0;            % records before this one are full for the close's leftovers
  s.moved = zeros(1, 0, 'uint8');  % the mark naming the sidecar, until it is written
  s.sidecar = edf_sidecar(filename);
  s.elsewhere = 0;         % annotations written to the sidecar
  s.shortened = 0;         % texts shortened to text_bytes
  s.open_spans = struct('clipped', [], 'nan', []);
  s.clipped = zeros(1, count);
  s.nans = zeros(1, count);
  s.lost = 0;
  s.gap = 0;
  s.padding = 0;
  % The flush policy: the header's record count is brought up to date once
  % the oldest sample in a record written since the last flush was given
  % flush_after seconds ago (on the writer's clock); given_at: when the
  % first sample of the record being filled was given, NaN for none.
  s.flush_after = 1;
  if isfield(plan, 'flush_after')
    s.flush_after = plan.flush_after;
  end
  s.clock = tic();
  s.given_at = NaN;
  s.unflushed_since = NaN;
  s.failed = false;
  s.removed = false;       % a failed file left without a whole record is removed at close
  s.foreign = false;       % the name leads to a file another program changed: never touched again
  s.closed = false;
  s.closing = false;       % at close every queued annotation is due
  s.start_dirty = false;
  s.info = [];
end

function values = header_values(s, identity, kind, channels)
  ns = s.count + 1;
  prefix = repmat({'MISC '}, 1, s.count);
  prefix(strcmp(channels.kinds, 'EEG')) = {'EEG '};
  labels = strcat(prefix, channels.labels(:)');
  check_texts(labels, 16, 'label with its type prefix ("EEG " or "MISC ")');
  check_texts(channels.units(:)', 8, 'unit');
  transducers = cell(1, ns);
  for c = 1:s.count
    transducers{c} = transducer_text(channels.kinds{c}, channels.electrodes(c), s.ranges.modulus);
  end
  transducers{ns} = '';
  versions = struct('EDF', '0', 'BDF', [char(255) 'BIOSEMI']);
  r = s.ranges;
  values = struct('version', versions.(kind), 'patient', identity.patient, 'recording', identity.recording, ...
                  'start_date', identity.start_date, 'start_time', identity.start_time, ...
                  'header_bytes', s.header_bytes, 'reserved', s.format, 'records', 0, ...
                  'record_duration', edf_tal_time(s.duration, false), 'signals', ns, ...
                  'label', {[labels, {[kind ' Annotations']}]}, 'transducer', {transducers}, ...
                  'unit', {[channels.units(:)', {''}]}, 'physical_min', {[r.pmin_text, {'-1'}]}, ...
                  'physical_max', {[r.pmax_text, {'1'}]}, ...
                  'digital_min', {num2cell([r.digital_min, -r.modulus / 2])}, ...
                  'digital_max', {num2cell([r.digital_max, r.modulus / 2 - 1])}, ...
                  'prefiltering', {repmat({''}, 1, ns)}, ...
                  'samples', {num2cell([repmat(s.per_record, 1, s.count), s.slot_bytes / s.width])}, ...
                  'signal_reserved', {repmat({''}, 1, ns)});
end

function check_texts(values, width, what)
  for k = 1:numel(values)
    codes = double(values{k});
    if ~ischar(values{k}) || numel(codes) > width || any(codes < 32 | codes > 126)
      bad('The %s "%s" must be printable ASCII of at most %d characters.', what, values{k}, width);
    end
  end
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

function bad(message, varargin)
  check_misuse('', message, varargin{:});
end

function [bytes, h, layout] = edf_read_header(filename, whole)
% EDF_READ_HEADER  Read an EDF(+)/BDF(+) file's header and how its data records lie on disk.
%   [BYTES, H, LAYOUT] = EDF_READ_HEADER(FILENAME) reads the whole file
%   (uint8 row BYTES) and its header H (EDF_HEADER_DECODE). LAYOUT has
%   width (2 or 3 bytes a sample), header_bytes, record_bytes,
%   header_records (the count the header holds, -1 or NaN when it holds
%   none), records (complete records on disk) and tail (bytes of a partial
%   record after them). EDF_READ_HEADER(FILENAME, false) reads only the
%   header (BYTES then holds just it), for files too large to hold.
%   Raises 'vexora:file:unreadable' when the file cannot be opened or read,
%   'vexora:file:badFormat' when it is not a continuous EDF or BDF file.
  if nargin < 2
    whole = true;
  end
  file_regular(filename);   % neither a FIFO nor a device: either would never end
  fid = fopen(filename, 'r', 'ieee-le');
  if fid < 0
    error('vexora:file:unreadable', 'Cannot open "%s" for reading.', filename);
  end
  closer = onCleanup(@() fclose(fid));
  fseek(fid, 0, 'eof');
  total = ftell(fid);
  fseek(fid, 0, 'bof');
  if whole
    bytes = fread(fid, Inf, 'uint8=>uint8')';
  else
    bytes = fread(fid, 256, 'uint8=>uint8')';
  end
  if numel(bytes) < 256
    corrupt(filename, 'it is shorter than a header');
  end
  [h, header_bytes] = edf_header_decode(bytes(1:256));
  if bytes(1) == 255 && strcmp(h.version(2:8), 'BIOSEMI')
    width = 3;
  elseif strcmp(h.version, ['0' blanks(7)])
    width = 2;
  else
    corrupt(filename, 'it starts with neither the EDF nor the BDF identification');
  end
  if any(strncmp(h.reserved, {'EDF+D', 'BDF+D'}, 5))
    corrupt(filename, 'it is discontinuous (+D); only continuous files are read');
  end
  if ~isfinite(header_bytes)
    corrupt(filename, sprintf('its number of signals ("%s") is not a whole number from 1', field_text(bytes, 'signals')));
  end
  if h.header_bytes ~= header_bytes
    corrupt(filename, sprintf('its number of header bytes ("%s") is not 256 * (1 + its number of signals, %d)', ...
                              field_text(bytes, 'header_bytes'), h.signals));
  end
  if total < header_bytes
    corrupt(filename, sprintf('it is shorter than its header of %d bytes', header_bytes));
  end
  if ~whole
    bytes = [bytes, fread(fid, header_bytes - 256, 'uint8=>uint8')'];
  end
  h = edf_header_decode(bytes(1:header_bytes));
  why = out_of_range(h);
  if ~isempty(why)
    corrupt(filename, why);
  end
  record_bytes = width * sum(h.samples);
  records = floor((total - header_bytes) / record_bytes);
  layout = struct('width', width, 'header_bytes', header_bytes, 'record_bytes', record_bytes, ...
                  'header_records', h.records, 'records', records, ...
                  'tail', total - header_bytes - records * record_bytes, 'file_bytes', total);
end

function why = out_of_range(h)
  % The first number field no reader can use, named for the message.
  why = '';
  if ~(isfinite(h.record_duration) && h.record_duration > 0)
    why = sprintf('its record duration (%.10g) is not a positive number of seconds', h.record_duration);
    return;
  end
  for name = {'physical_min', 'physical_max', 'digital_min', 'digital_max', 'samples'}
    k = find(~isfinite(h.(name{1})), 1);
    if ~isempty(k)
      row = edf_header_row(name{1});
      why = sprintf('the %s of signal %d ("%s") holds no number', row.title, k, h.label{k});
      return;
    end
  end
  k = find(h.samples < 1, 1);
  if ~isempty(k)
    why = sprintf('the samples per record of signal %d ("%s") is %.10g, not at least 1', k, h.label{k}, h.samples(k));
    return;
  end
  k = find(h.digital_max <= h.digital_min, 1);
  if ~isempty(k)
    why = sprintf('the digital maximum of signal %d ("%s") is not above its digital minimum', k, h.label{k});
  end
end

function text = field_text(bytes, name)
  row = edf_header_row(name);
  text = strtrim(text_decode(bytes(row.offset + (1:row.width)), 'auto'));
end

function corrupt(filename, why)
  error('vexora:file:badFormat', '"%s" is not a readable EDF+ or BDF+ recording: %s.', filename, why);
end

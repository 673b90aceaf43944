function layout = edf_header_layout()
% EDF_HEADER_LAYOUT  The EDF+/BDF+ header, field by field, as the writer, reader and vx_repair walk it.
%   LAYOUT = EDF_HEADER_LAYOUT() returns a struct array, one element a field
%   in file order: name, width (bytes), kind ('text' kept as written, 'number'
%   read as a decimal number) and scope ('general': once, in the first 256
%   bytes, where offset is its 0-based byte position; 'signal': once per
%   signal, all signals' values of one field together after the general
%   part, where offset is the field's position in that block per signal).
  rows = {
    'version',          8,  'text',   'general'
    'patient',          80, 'text',   'general'
    'recording',        80, 'text',   'general'
    'start_date',       8,  'text',   'general'
    'start_time',       8,  'text',   'general'
    'header_bytes',     8,  'number', 'general'
    'reserved',         44, 'text',   'general'
    'records',          8,  'number', 'general'
    'record_duration',  8,  'number', 'general'
    'signals',          4,  'number', 'general'
    'label',            16, 'text',   'signal'
    'transducer',       80, 'text',   'signal'
    'unit',             8,  'text',   'signal'
    'physical_min',     8,  'number', 'signal'
    'physical_max',     8,  'number', 'signal'
    'digital_min',      8,  'number', 'signal'
    'digital_max',      8,  'number', 'signal'
    'prefiltering',     80, 'text',   'signal'
    'samples',          8,  'number', 'signal'
    'signal_reserved',  32, 'text',   'signal'
  };
  layout = cell2struct(rows, {'name', 'width', 'kind', 'scope'}, 2);
  general = strcmp(rows(:, 4), 'general');
  widths = [rows{:, 2}];
  offsets = zeros(1, numel(widths));
  for scope = {general, ~general}
    w = widths(scope{1});
    offsets(scope{1}) = cumsum([0, w(1:end - 1)]);
  end
  for k = 1:numel(layout)
    layout(k).offset = offsets(k);
  end
end

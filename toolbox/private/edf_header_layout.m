function layout = edf_header_layout()
% EDF_HEADER_LAYOUT  The EDF+/BDF+ header, field by field, as the writer, reader and vx_repair walk it.
%   LAYOUT = EDF_HEADER_LAYOUT() returns a struct array, one element a field
%   in file order: name, width (bytes), kind ('text' kept as written, 'number'
%   read as a decimal number) and scope ('general': once, in the first 256
%   bytes, where offset is its 0-based byte position; 'signal': once per
%   signal, all signals' values of one field together after the general
%   part, where offset is the field's position in that block per signal)
%   and title (the field's name in messages).
  rows = {
    'version',          8,  'text',   'general',  'version'
    'patient',          80, 'text',   'general',  'patient identification'
    'recording',        80, 'text',   'general',  'recording identification'
    'start_date',       8,  'text',   'general',  'start date'
    'start_time',       8,  'text',   'general',  'start time'
    'header_bytes',     8,  'number', 'general',  'number of header bytes'
    'reserved',         44, 'text',   'general',  'reserved field'
    'records',          8,  'number', 'general',  'number of data records'
    'record_duration',  8,  'number', 'general',  'record duration'
    'signals',          4,  'number', 'general',  'number of signals'
    'label',            16, 'text',   'signal',   'label'
    'transducer',       80, 'text',   'signal',   'transducer type'
    'unit',             8,  'text',   'signal',   'physical dimension'
    'physical_min',     8,  'number', 'signal',   'physical minimum'
    'physical_max',     8,  'number', 'signal',   'physical maximum'
    'digital_min',      8,  'number', 'signal',   'digital minimum'
    'digital_max',      8,  'number', 'signal',   'digital maximum'
    'prefiltering',     80, 'text',   'signal',   'prefiltering'
    'samples',          8,  'number', 'signal',   'samples per record'
    'signal_reserved',  32, 'text',   'signal',   'signal''s reserved field'
  };
  layout = cell2struct(rows, {'name', 'width', 'kind', 'scope', 'title'}, 2);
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

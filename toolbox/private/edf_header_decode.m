function [values, header_bytes] = edf_header_decode(bytes)
% EDF_HEADER_DECODE  The field values of an EDF+/BDF+ header, walking EDF_HEADER_LAYOUT.
%   [VALUES, HEADER_BYTES] = EDF_HEADER_DECODE(BYTES) reads the general part
%   from the first 256 bytes of BYTES (uint8) and, when BYTES holds the whole
%   header, the signal part too. Text fields come back trimmed of blanks
%   (the version as written), number fields as doubles (NaN where the field
%   holds no number), signal fields as 1-by-signals cells or rows.
%   HEADER_BYTES is 256 * (signals + 1), NaN when the signal count is not a
%   number. VALUES.complete says whether the signal part was read.
  layout = edf_header_layout();
  text = char(bytes(:)');
  values = struct();
  general = layout(strcmp({layout.scope}, 'general'));
  for k = 1:numel(general)
    values.(general(k).name) = value_of(general(k), text(general(k).offset + (1:general(k).width)));
  end
  values.version = text(1:8);
  ns = values.signals;
  header_bytes = NaN;
  if isfinite(ns) && ns >= 1 && ns == round(ns)
    header_bytes = 256 * (ns + 1);
  end
  values.complete = isfinite(header_bytes) && numel(text) >= header_bytes;
  if ~values.complete
    return;
  end
  signal = layout(strcmp({layout.scope}, 'signal'));
  for k = 1:numel(signal)
    row = signal(k);
    block = reshape(text(256 + ns * row.offset + (1:ns * row.width)), row.width, ns)';
    column = cellstr(block)';
    if strcmp(row.kind, 'number')
      values.(row.name) = str2double(column);
    else
      values.(row.name) = strtrim(column);
    end
  end
end

function value = value_of(row, text)
  if strcmp(row.kind, 'number')
    value = str2double(text);
  else
    value = strtrim(text);
  end
end

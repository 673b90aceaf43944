function [values, header_bytes] = edf_header_decode(bytes)
% EDF_HEADER_DECODE  The field values of an EDF+/BDF+ header, walking EDF_HEADER_LAYOUT.
%   [VALUES, HEADER_BYTES] = EDF_HEADER_DECODE(BYTES) reads the general part
%   from the first 256 bytes of BYTES (uint8) and, when BYTES holds the whole
%   header, the signal part too. Text fields come back trimmed of blanks
%   (the version as written), number fields as doubles (NaN where the field
%   holds no number), signal fields as 1-by-signals cells or rows.
%   HEADER_BYTES is 256 * (signals + 1), NaN when the signal count is not a
%   number. VALUES.complete says whether the signal part was read.
%   Fields are read as other programs write them: each as UTF-8 where its
%   bytes are valid UTF-8, else as Windows-1252 (TEXT_DECODE 'auto'; a
%   Latin-1 "µV" is such a field). VALUES.damaged counts the fields that
%   held bytes neither explains (dropped, the rest kept).
  layout = edf_header_layout();
  bytes = reshape(bytes, 1, []);
  values = struct();
  values.damaged = 0;
  general = layout(strcmp({layout.scope}, 'general'));
  for k = 1:numel(general)
    [text, damaged] = text_decode(bytes(general(k).offset + (1:general(k).width)), 'auto');
    values.(general(k).name) = value_of(general(k), text);
    values.damaged = values.damaged + damaged;
  end
  values.version = char(bytes(1:8));   % as written: BDF's first byte is 255
  ns = values.signals;
  header_bytes = NaN;
  if isfinite(ns) && ns >= 1 && ns == round(ns)
    header_bytes = 256 * (ns + 1);
  end
  values.complete = isfinite(header_bytes) && numel(bytes) >= header_bytes;
  if ~values.complete
    return;
  end
  signal = layout(strcmp({layout.scope}, 'signal'));
  for k = 1:numel(signal)
    row = signal(k);
    block = reshape(bytes(256 + ns * row.offset + (1:ns * row.width)), row.width, ns)';
    [column, damaged] = texts_of(block);
    values.damaged = values.damaged + damaged;
    if strcmp(row.kind, 'number')
      values.(row.name) = str2double(column);
    else
      values.(row.name) = strtrim(column);
    end
  end
end

function [column, damaged] = texts_of(block)
  % Each row of BLOCK (a field of every signal) as a text; only the rows
  % with bytes above 127 need decoding.
  column = cellstr(char(block))';
  damaged = 0;
  for k = find(any(block > 127, 2))'
    [column{k}, lost] = text_decode(block(k, :), 'auto');
    damaged = damaged + lost;
  end
end

function value = value_of(row, text)
  if strcmp(row.kind, 'number')
    value = str2double(text);
  else
    value = strtrim(text);
  end
end

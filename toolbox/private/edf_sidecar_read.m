function notes = edf_sidecar_read(filename)
% EDF_SIDECAR_READ  The annotations of an events sidecar that EDF_SIDECAR_WRITE wrote.
%   NOTES = EDF_SIDECAR_READ(FILENAME) returns 1-by-N rows onset (s),
%   duration (s, NaN for "n/a") and text. Raises 'vexora:file:unreadable'
%   when it cannot be read, 'vexora:file:badFormat' when a line is not
%   three fields under the header "onset	duration	text".
  text = file_read_text(filename);
  header = sprintf('onset\tduration\ttext\n');
  if ~strncmp(text, header, numel(header))
    error('vexora:file:badFormat', '"%s" is not an events sidecar: it does not start with its header.', filename);
  end
  fields = regexp(text(numel(header) + 1:end), '([^\t\n]*)\t([^\t\n]*)\t([^\t\n]*)\n', 'tokens');
  lines = sum(text(numel(header) + 1:end) == sprintf('\n'));
  if numel(fields) ~= lines
    error('vexora:file:badFormat', '"%s" holds a line that is not onset, duration and text.', filename);
  end
  fields = [fields{:}];
  notes = struct('onset', str2double(fields(1:3:end)), 'duration', str2double(fields(2:3:end)), ...
                 'text', {fields(3:3:end)});
  if isempty(fields)
    notes = struct('onset', zeros(1, 0), 'duration', zeros(1, 0), 'text', {cell(1, 0)});
  end
  if any(isnan(notes.onset))
    error('vexora:file:badFormat', '"%s" holds an onset that is not a number.', filename);
  end
end

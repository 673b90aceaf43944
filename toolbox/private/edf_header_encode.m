function bytes = edf_header_encode(values)
% EDF_HEADER_ENCODE  The bytes of a whole EDF+/BDF+ header, from its field values.
%   BYTES = EDF_HEADER_ENCODE(VALUES) walks EDF_HEADER_LAYOUT: VALUES has one
%   field per layout name; a general field holds a text or a whole number, a
%   signal field a cell array of them, one per signal. Texts are padded with
%   spaces to the field's width; a value that does not fit raises
%   'vexora:mex:invalidArgument'. BYTES is a uint8 row of 256 * (signals + 1).
  layout = edf_header_layout();
  parts = cell(1, numel(layout));
  for k = 1:numel(layout)
    row = layout(k);
    value = values.(row.name);
    if strcmp(row.scope, 'general')
      parts{k} = edf_header_field(row, value);
    else
      texts = cellfun(@(v) edf_header_field(row, v), value, 'UniformOutput', false);
      parts{k} = [texts{:}];
    end
  end
  bytes = uint8(double([parts{:}]));
end

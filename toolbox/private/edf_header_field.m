function text = edf_header_field(row, value)
% EDF_HEADER_FIELD  One header value as the WIDTH characters of its field.
%   TEXT = EDF_HEADER_FIELD(ROW, VALUE) with ROW a row of EDF_HEADER_LAYOUT
%   writes VALUE (a text, or a whole number written in decimal) left-aligned
%   and padded with spaces. A value wider than the field raises
%   'vexora:mex:invalidArgument'.
  if isnumeric(value)
    value = sprintf('%d', value);
  end
  if numel(value) > row.width
    check_misuse('', '"%s" does not fit the %d-character header field %s.', value, ...
          row.width, row.name);
  end
  text = value;
  text(end + 1:row.width) = ' ';   % padded by indexing: a header has hundreds of fields, repmat costs 30 us each
end

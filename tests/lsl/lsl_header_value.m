function value = lsl_header_value(stream, path)
% LSL_HEADER_VALUE  The one number at PATH of a stream's XDF header, or NaN.
  value = str2double(lsl_header_texts(stream, path));
  if numel(value) ~= 1
    value = NaN;
  end
end

function texts = lsl_header_texts(stream, path)
% LSL_HEADER_TEXTS  The texts at PATH of a stream's XDF header, in the file's order.
%   TEXTS = LSL_HEADER_TEXTS(STREAM, PATH) for an element of LSL_READ_XDF
%   and a path such as 'desc/channels/channel/label': a cell row.
  texts = stream.header(strcmp(stream.header(:, 1), path), 2)';
end

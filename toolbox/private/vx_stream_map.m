function [map, s] = vx_stream_map(s)
% VX_STREAM_MAP  The channel map of the record S's stream, built once.
%   [MAP, S] = VX_STREAM_MAP(S) returns the map kept in S.stream.map, or
%   builds it with VX_MAP_ROWS when there is none and keeps it in the S it
%   returns (the caller stores S). Labels and channel settings change only
%   through VX_CHANNEL_MAP and VX_SET_CHANNEL, which drop the kept map.
  map = s.stream.map;
  if isempty(map)
    map = vx_map_rows(s);
    s.stream.map = map;
  end
end

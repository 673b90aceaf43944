function [map, s] = session_stream_map(s)
% SESSION_STREAM_MAP  The channel map of the record S's stream, built once.
%   [MAP, S] = SESSION_STREAM_MAP(S) returns the map kept in S.stream.map, or
%   builds it with SESSION_MAP_ROWS when there is none and keeps it in the S it
%   returns (the caller stores S). Labels and channel settings change only
%   through VX_CHANNEL_MAP and VX_SET_CHANNEL, which drop the kept map
%   (SESSION_STREAM_DROP_MAP).
  map = s.stream.map;
  if isempty(map)
    map = session_map_rows(s);
    s.stream.map = map;
  end
end

function s = session_stream_drop_map(s)
% SESSION_STREAM_DROP_MAP  Forget the channel map kept for the record S's stream.
%   S = SESSION_STREAM_DROP_MAP(S) drops S.stream.map, so that the next read
%   builds the map of the labels and channel settings now in S
%   (SESSION_STREAM_MAP), and with it S.stream.fast, which VX_READ made
%   for that map (see SESSION_STREAM). The caller stores S.
  s.stream.map = [];
  s.stream.fast = [];
end

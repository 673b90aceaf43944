function st = record_end(st, reason, err, message)
% RECORD_END  End a recording for REASON; the first reason given stands.
%   ST = RECORD_END(ST, REASON, ERR) ends it with the error ERR's message
%   and identifier; ST = RECORD_END(ST, REASON, [], MESSAGE) with MESSAGE.
%   After a 'file error' nothing more goes into the file; any other end
%   still lets the recording's events into it.
  if ~isempty(st.ended)
    return;
  end
  identifier = '';
  if ~isempty(err)
    identifier = err.identifier;
    message = err.message;
  end
  st.ended = struct('reason', reason, 'message', message, 'identifier', identifier, 'stop_error', '');
  st.file_ok = ~strcmp(reason, 'file error');
end

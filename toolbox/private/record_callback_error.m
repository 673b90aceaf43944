function st = record_callback_error(st, identifier, message)
% RECORD_CALLBACK_ERROR  Count a failure of the 'OnBlock' function (or of
%   something the recorder does for it, such as taking markers); the first
%   is shown as a warning with its identifier. The recording goes on.
  st.callback_errors = st.callback_errors + 1;
  if st.callback_errors == 1
    st.callback_identifier = identifier;
    st.callback_message = message;
    if isempty(identifier)
      identifier = 'vexora:record:callbackError';
    end
    warning(identifier, 'vx_record: the ''OnBlock'' function failed (the recording goes on): %s', message);
  end
end

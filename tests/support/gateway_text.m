function text = gateway_text(name)
% GATEWAY_TEXT  A message the gateway's reference gives word for word.
%   TEXT = GATEWAY_TEXT(NAME) is the text of the row NAME below. The
%   gateway's own suites (tests/gateway) assert these texts in full; the
%   toolbox's suites, which meet them through the toolbox, compare with
%   this table instead of a copy of their own.
  texts = {
    'no_manager',         'No active EEG manager. Call vx_connect first.'
    'not_connected',      'No device connected. Call vx_connect first.'
    'rate_while_streaming', 'Cannot change sample rate while streaming.'
    'wrong_rate',         'Wrong sample rate.'
  };
  row = strcmp(texts(:, 1), name);
  if ~any(row)
    error('test:unknownText', 'no gateway text "%s"', name);
  end
  text = texts{row, 2};
end

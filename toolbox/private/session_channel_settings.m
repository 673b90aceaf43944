function settings = session_channel_settings()
% SESSION_CHANNEL_SETTINGS  The gains and biases an electrode can be set to.
%   SETTINGS = SESSION_CHANNEL_SETTINGS() returns the gateway's channel-settings
%   tables as the toolbox uses them, one row per setting:
%     gains  {multiplier, code, name}: the multiplier VX_SET_CHANNEL takes
%            and sends, the GainMode code and name the gateway echoes
%     bias   {code, name}: the BiasPolarity code sent and the name echoed;
%            VX_SET_CHANNEL takes the name in any case, true for BOTH and
%            false for NONE
%   The first row of each is what every connect restores. A test sets each
%   row through the gateway and compares its echo, so the two cannot drift.
  settings.gains = {
    1,  0, 'X1'
    2,  1, 'X2'
    4,  2, 'X4'
    6,  3, 'X6'
    8,  4, 'X8'
    12, 5, 'X12'
  };
  settings.bias = {
    0, 'NONE'
    1, 'BOTH'
    2, 'POSITIVE'
    3, 'NEGATIVE'
  };
end

function message = gateway_remedy(identifier, message)
% GATEWAY_REMEDY  A gateway's message with what the user can do about it.
%   MESSAGE = GATEWAY_REMEDY(IDENTIFIER, MESSAGE) appends the remedy of the first
%   row below whose identifier is IDENTIFIER and whose pattern MESSAGE
%   matches; the gateway's sentence, with the SDK's status name for
%   support, stays in front. The guide's table of errors says the same.
  rows = {
  % identifier                              message pattern       what to do
    'vexora:state:streaming',               '^Cannot change',     'Call vx_stop first.'
    'vexora:state:streaming',               'did not stop',       'The headset kept streaming: call vx_close() and connect again.'
    'vexora:state:notStreaming',            'did not start',      'The headset did not start to stream: check its battery and link (vx_status), then vx_start again.'
    'vexora:sdk:bluetoothNotEnabled',       '',                   'Bluetooth is switched off on this computer: switch it on and try again.'
    'vexora:sdk:bluetoothAdapterNotFound',  '',                   'This computer has no Bluetooth adapter the SDK can use: plug one in (or check its driver) and try again.'
    'vexora:sdk:adapterOutOfIndex',         '',                   'The configuration names an adapter this computer does not have: check the file given to vx_load_config.'
    'vexora:sdk:noDevicesFound',            'failed with status', 'No headset answered: switch it on, bring it closer and check its name with vx_scan().'
    'vexora:sdk:connection',                '',                   'The link to the headset failed, as when it is out of range or busy with another computer: bring it closer, release it elsewhere, switch it off and on, and try again.'
    'vexora:sdk:notAllManagersClosed',      '',                   'The SDK still holds a headset: call vx_close() and try again.'
    'vexora:sdk:annotationUnavailableCalibrating', '',            'The headset is calibrating: try again in a few seconds.'
    'vexora:sdk:coreNotInitialized',        '',                   'Call vx_close() and connect again.'
    'vexora:mex:runtimeError',              '',                   'The SDK answered what it should not: call vx_close() and try again; if it happens again, report this message.'
  };
  for k = 1:size(rows, 1)
    if strcmp(rows{k, 1}, identifier) && (isempty(rows{k, 2}) || ~isempty(regexp(message, rows{k, 2}, 'once')))
      message = [message ' ' rows{k, 3}];
      return;
    end
  end
end

function rate_hz = vx_set_sample_rate(rate_hz)
% VX_SET_SAMPLE_RATE  Set the rate of the next stream.
%   VX_SET_SAMPLE_RATE(RATE_HZ) sets the sample rate, in Hz, at which the
%   next stream runs. The headsets stream at 250, 500, 1000, 2000, 4000,
%   8000 or 16000 Hz, each model within its own limit: VX_DEVICE_INFO lists
%   them as rates. Every VX_CONNECT starts at 250 Hz; the rate
%   cannot change while a stream runs, nor while the LSL outlet
%   (VX_LSL_OPEN) is open at another rate: it announces the rate it opened
%   with, and a recorder would write that one.
%
%   RATE_HZ = VX_SET_SAMPLE_RATE(...) returns the rate applied (Hz).
%
%   Errors: 'vexora:sdk:wrongValue' for a rate the model does not stream at
%   (the message lists those it does); 'vexora:state:streaming' while a
%   stream runs; 'vexora:lsl:rateAnnounced' while the LSL outlet is open at
%   another rate (close it with VX_LSL_CLOSE, set the rate, open it
%   again); 'vexora:state:notConnected' with no headset connected;
%   'vexora:mex:invalidArgument' for a rate that is not a positive number.
%
%   Example:
%     vx_connect();
%     vx_set_sample_rate(500);
%
%   See also VX_START, VX_DEVICE_INFO.
  if nargin < 1
    check_misuse('vx_set_sample_rate', 'give the rate in Hz.');
  end
  rate_hz = check_value('vx_set_sample_rate', 'RATE_HZ', rate_hz, 'number', 1, Inf);
  s = session_require();
  lsl = gateway_call('lsl_status');
  if lsl.outlet_open && lsl.sample_frequency_hz ~= rate_hz
    error('vexora:lsl:rateAnnounced', ['The LSL outlet "%s" announces %g Hz: close it (vx_lsl_close), ' ...
          'set the rate, and open it again to stream at %g Hz.'], lsl.name, lsl.sample_frequency_hz, rate_hz);
  end
  try
    applied = gateway_call('set_sample_rate', struct('rate_hz', rate_hz));
  catch err
    if strcmp(err.identifier, 'vexora:sdk:wrongValue')
      error('vexora:sdk:wrongValue', '%s %s (%s) streams at %s Hz.', gateway_message(err), ...
            s.device_name, s.model.name, strjoin(arrayfun(@num2str, s.model.rates_hz, 'UniformOutput', false), ', '));
    end
    rethrow(err);
  end
  s.rate_hz = applied.sample_rate_hz;
  session_record(s);
  rate_hz = applied.sample_rate_hz;
end

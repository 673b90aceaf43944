function varargout = vx_sim(varargin)
% VX_SIM  Control the simulated device SDK that vx_core_mex runs on.
%   VX_SIM(COMMAND, ...) drives the simulated headset world of libvxcore, the
%   stand-in for the maker's device SDK, in the same process as vx_core_mex:
%   the devices in range, faults of SDK functions, named properties, chunks
%   delivered on demand and the log of SDK calls. It is built only against
%   the simulated SDK. Nothing in the world is random except what the 'seed'
%   property decides.
%
%   Commands:
%     vx_sim('reset')                   the default world: managers ended and
%                                       forgotten, pending callbacks dropped,
%                                       faults, log, properties and roster
%                                       restored, core closed
%     C = vx_sim('calls')               names of the SDK functions called
%                                       since the last 'calls', oldest first
%                                       (1-by-N cell); empties the log
%     C = vx_sim('peek_calls')          the same, keeping the log
%     vx_sim('fault', FN, KIND, ...)    SDK function FN misbehaves on every
%                                       later call. KIND: 'status', N (returns
%                                       status byte N) | 'null' | 'throw', TEXT
%                                       | 'throw_other' | 'none' (clears it)
%     vx_sim('clear_faults')            clears every fault
%     vx_sim('set', NAME, VALUE)        sets a property (text, number, uint64,
%                                       row of numbers; [] clears a device
%                                       record property)
%     V = vx_sim('get', NAME)           reads a property
%     P = vx_sim('properties')          every property name (cell row)
%     F = vx_sim('functions')           the 33 SDK function names (cell row)
%     OK = vx_sim('push', DATA, TYPES, IS_NULL)
%                                       delivers one chunk, DATA channels by
%                                       samples (double, or uint64 for exact
%                                       values), through the registered chunk
%                                       callback and waits for it. TYPES: one
%                                       type code per channel (default 3,
%                                       float64); IS_NULL: one flag per channel
%                                       for a null pointer. False when no
%                                       callback is registered
%     N = vx_sim('chunks')              chunk callbacks made so far on the
%                                       newest live manager
%     vx_sim('force_connected', TF)     what the newest manager reports,
%     vx_sim('force_streaming', TF)     without a device or a thread, until
%                                       an SDK call changes that state
%     TF = vx_sim('has_manager')        whether a manager is live
%     OK = vx_sim('drop')               the link to the device is lost: the
%                                       stream ends, the disconnect callback
%                                       is called
%     OK = vx_sim('wait_callbacks', MS) waits up to MS ms (default 5000) until
%                                       no connect or disconnect callback is
%                                       pending
%     T = vx_sim('sample_time', K)      the system time (seconds since the
%                                       Unix epoch) at which sample K (the
%                                       counter's value; K may be an array) of
%                                       the newest manager's stream started
%                                       last was taken on the host, drift
%                                       included; NaN before it streams. The
%                                       truth a real SDK never gives
%     T = vx_sim('sample_clock', K)     the same on the host's steady clock,
%                                       the scale of vx_clock
%     R = vx_sim('roster')              the devices in range, N-by-1 struct:
%                                       name, mac_address, model,
%                                       hardware_version, firmware_version,
%                                       serial_number (uint64),
%                                       samples_per_packet, electrode_count,
%                                       has_accel, has_gyro, is_bipolar
%     vx_sim('roster', R)               sets them (each needs model; the rest
%                                       defaults to the model's records);
%                                       vx_sim('roster', []) empties the range
%     vx_sim('schedule', ROWS)          the world's schedule: rows {TIME_S,
%                                       WHAT, ...} (an N-by-M cell, shorter
%                                       rows padded with [], or a cell of row
%                                       cells) applied by the
%                                       simulator's own thread TIME_S seconds
%                                       after the next stream's origin. WHAT:
%                                       'link_lost' [, BACK_S] | 'stall', S |
%                                       'bunch', PACKETS, S | 'battery', LEVEL
%                                       | 'contact', ELECTRODE, STATE |
%                                       'power_off'; {} clears it
%     S = vx_sim('schedule')            the rows in time order, N-by-1 struct:
%                                       time_s, what, numbers, text, applied,
%                                       applied_s (since the origin),
%                                       applied_clock_s (steady clock), sample
%                                       (first sample it changed, or NaN),
%                                       detail
%     T = vx_sim('schedule_origin')     the schedule's origin on the steady
%                                       clock (s), NaN before a stream began
%     H = vx_sim('streams')             every stream since 'reset', N-by-1
%                                       struct: manager, origin_clock_s,
%                                       origin_unix_s, host_rate_hz, rate_hz,
%                                       samples_delivered, end_clock_s (NaN
%                                       while it streams): sample K of a
%                                       stream was taken at origin_clock_s +
%                                       K / host_rate_hz
%
%   Errors: identifiers vx_sim:invalidArgument, vx_sim:unknownCommand,
%   vx_sim:unknownProperty, vx_sim:readOnly, vx_sim:invalidValue,
%   vx_sim:unknownFunction, vx_sim:unknownFaultKind,
%   vx_sim:faultNotApplicable, vx_sim:noManager and vx_sim:internal;
%   vexora:mex:notBuilt when this help file runs because the MEX file is
%   missing. sim/README.md of the source tree lists every property, its
%   default and every fault.
%
%   Example:
%     vx_sim('fault', 'vx_core_scan', 'status', 4);
%     try
%       vx_core_mex('scan');
%     catch err
%       disp(err.identifier)            % vexora:sdk:bluetoothNotEnabled
%     end
%     vx_sim('reset');
%
%   This file holds the help text; the MEX file beside it is what runs.
%
%   See also VX_CORE_MEX, VX_BUILD.
  error('vexora:mex:notBuilt', ...
        ['The vx_sim MEX file (vx_sim.%s) is not in %s. Build it against the ' ...
         'simulated SDK with vx_build(''OutDir'', DIR) (toolbox/vx_build.m) or ' ...
         'with CMake (docs/building.md), then add DIR to the path.'], ...
        mexext(), fileparts(mfilename('fullpath')));
end

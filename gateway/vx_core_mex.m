function varargout = vx_core_mex(varargin)
% VX_CORE_MEX  MEX gateway to the Vexora EEG headset through its device SDK.
%   RESULT = VX_CORE_MEX(COMMAND) runs COMMAND, a character vector naming one
%   of the commands below (exact, case-sensitive), and returns one struct.
%   RESULT = VX_CORE_MEX(COMMAND, PAYLOAD) hands the struct PAYLOAD to the
%   commands that take fields; the others ignore it. [] is an empty payload,
%   only PAYLOAD(1) is read, and a field holding [] counts as absent.
%   VX_CORE_MEX(COMMAND, ...) without an output runs COMMAND and sets no ans.
%
%   Result numbers are double, flags logical, texts char. Payload numbers are
%   real scalars, truncated toward zero where a whole number is meant.
%
%   Commands: payload fields [default] -> result fields, in order
%     'status'               -> backend, backend_variant, connected,
%                               core_initialized, manager_present, mode,
%                               streaming
%     'ping'                 the same as 'status'
%     'init'                 opens the SDK core, locks the MEX file
%                            -> backend, backend_variant, config,
%                               core_version (major, minor, patch, text), mode
%     'close'                releases everything, unlocks the MEX file
%                            -> closed, disconnected, mode, stopped
%     'scan'                 -> devices (N-by-1 struct: name, mac_address);
%                               opens the core for the scan alone if needed
%     'connect'              device_name (name or MAC address, required);
%                            waits up to 30 s for the device to come up
%                            -> connected, device_features, device_info,
%                               device_name, incompatible_stream, message,
%                               status, status_name ('success',
%                               'incompatible_stream', 'connect_failed',
%                               'timeout'); not connecting is no error
%     'disconnect'           -> disconnected, drained_chunks, was_connected,
%                               was_streaming
%     'is_connected'         -> connected
%     'is_streaming'         -> streaming
%     'get_device_info'      -> device_info: device_model (name, value),
%                               firmware_version, hardware_version,
%                               sample_per_packet, serial_number
%     'get_device_features'  -> device_features: electrode_count, has_accel,
%                               has_gyro, is_bipolar
%     'get_battery_info'     -> battery_info: is_charger_connected,
%                               is_charging, level (percent)
%     'set_channel_enabled'  channel_id (0 to 65535), enabled (number or
%                            logical) -> channel_id, enabled
%     'set_channel_gain'     channel_id (0 to 33), gain_mode (multiplier 1, 2,
%                            4, 6, 8, 12, or code 0, 3, 5)
%                            -> channel_id, gain_mode (name 'X1' to 'X12',
%                               value: the code)
%     'set_channel_bias'     channel_id (0 to 65535), polarity (0 NONE, 1 BOTH,
%                            2 POSITIVE, 3 NEGATIVE, or logical)
%                            -> channel_id, polarity (name, value)
%     'set_sample_rate'      rate_hz (250, 500, 1000, 2000, 4000, 8000 or
%                            16000, within the model's limit)
%                            -> sample_rate_hz
%     'load_config'          -> loaded
%     'start_stream'         max_buffer_chunks [256] (chunks kept unread; the
%                            oldest are dropped beyond it)
%                            -> sample_frequency_hz, started
%     'read_chunk'           timeout_ms [0], drain [true]
%                            -> data (channels-by-samples, [] when none),
%                               meta: available, channel_count, chunk_count,
%                               chunk_sizes, dropped_chunks, received_at
%                               (s since 1970-01-01 UTC, per chunk),
%                               sample_count, sample_frequency_hz (Hz or [])
%     'stop_stream'          unread chunks are discarded
%                            -> drained_chunks, stopped
%     'annotate'             message (required) -> annotated, message
%     'get_annotations'      -> annotations (1-by-N cell), timestamps (1-by-N,
%                               as the SDK stamps them)
%     'clear_annotations'    -> cleared
%   The gateway's own, for placing events on the stream's clock:
%     'clock'                -> clock_s (the host's steady clock, s), unix_s
%     'clock_fit'            -> the stream's sample counter fitted to the
%                               host's clock: valid, drift_fitted, rate_hz,
%                               offset_s (host time of sample 0),
%                               seconds_per_sample, drift_ppm,
%                               drift_uncertainty_ppm, residual_s, scatter_s,
%                               packets_used, span_s, center_sample,
%                               first_sample, last_sample, latency_s,
%                               latency_source, clock_s, unix_offset_s
%     'set_link_latency'     latency_ms (0 to 10000; absent: the model's)
%                               -> latency_s, latency_source, model_latency_s
%     'buffer_high_water'    -> high_water_chunks: the most chunks the queue
%                               held at once since 'start_stream'
%   The gateway's own, for what MATLAB cannot do to a file:
%     'truncate_file'        path, size_bytes (at most the file's size): the
%                            file cut back to it -> size_bytes
%   The gateway's own table of headset models:
%     'device_models'        -> N-by-1 struct array in code order: code, name,
%                               rates_hz, sites, full_scale [EEG uV, accel g,
%                               gyro deg/s], link_latency_ms; the last row
%                               answers every code beyond the known models
%   The Lab Streaming Layer (liblsl loaded at run time when first needed):
%     'lsl_open'             name, source_id, sample_frequency_hz, channels
%                            (struct array: label, type, unit), manufacturer,
%                            model, format ['double'] | 'float32',
%                            publish_annotations [true]: annotate's texts go
%                            out as markers, library (absolute path)
%                            -> as 'lsl_status'
%     'lsl_close'            pushes what waits first
%                            -> closed, samples_pushed, chunks_dropped,
%                               chunks_skipped, markers_pushed
%     'lsl_status'           -> library_loaded, library, library_version,
%                               outlet_open, name, source_id, marker_name,
%                               publish_annotations, channel_count, labels,
%                               format, sample_frequency_hz, samples_pushed,
%                               chunks_pushed, chunks_skipped, chunks_dropped,
%                               markers_pushed, chunks_at_other_rate,
%                               has_consumers, subscribed, subscribed_name,
%                               subscribed_type, subscribed_source_id,
%                               subscribed_lost
%     'lsl_push_markers'     messages (cell of texts, or one text), clock_s
%                            (one host steady-clock moment each, s)
%                            -> pushed, markers_pushed
%     'lsl_subscribe'        name or type, timeout_s [5], buffer_markers
%                            [100000], library
%                            -> subscribed, name, type, source_id,
%                               correction_s, buffer_markers
%     'lsl_markers'          -> texts, times (host steady clock, s),
%                               sent_times, correction_s, refused, lost
%     'lsl_unsubscribe'      -> unsubscribed
%   The device's commands need a connected device, and the set_ commands
%   refuse while streaming; 'stop_stream' needs a manager, 'read_chunk'
%   nothing.
%
%   After 'init' or the first 'connect' the MEX file stays locked in memory
%   (clear does not unload it, the connection survives) until 'close'. After
%   'close', clear unloads it even while the SDK may still call back late:
%   those calls end in the callback relay beside it, which stays loaded. It
%   keeps process-wide state: call it from MATLAB's main thread only, never
%   on a thread-based pool (backgroundPool, parpool('threads')).
%
%   Errors: every failure is an error with identifier 'vexora:AREA:WHAT'.
%     vexora:mex:*    misuse: invalidArgument, tooManyOutputs,
%                     unsupportedCommand, runtimeError; notBuilt when this
%                     help file runs because the MEX file is missing
%     vexora:state:*  the gateway's state forbids the command: notConnected,
%                     streaming, notStreaming
%     vexora:sdk:*    what the device SDK reported: the status it returned,
%                     named (for example vexora:sdk:connection,
%                     vexora:sdk:wrongValue), or nativeException when it
%                     threw
%     vexora:lsl:*    the Lab Streaming Layer: notFound, tooOld, alreadyOpen,
%                     outletFailed, notOpen, streamNotFound, notMarkers,
%                     openFailed, alreadySubscribed, notSubscribed
%   GNU Octave puts 'vx_core_mex: ' in front of the message. Every rule and
%   message is in docs/commands.md of the source tree.
%
%   Example:
%     found = vx_core_mex('scan');
%     link = vx_core_mex('connect', struct('device_name', found.devices(1).name));
%     vx_core_mex('set_sample_rate', struct('rate_hz', 250));
%     vx_core_mex('start_stream');
%     chunk = vx_core_mex('read_chunk', struct('timeout_ms', 200));
%     size(chunk.data)
%     vx_core_mex('close');
%
%   This file holds the help text; the MEX file beside it is what runs.
%
%   See also VX_SIM, VX_BUILD, VX_SCAN, VX_CONNECT.
  error('vexora:mex:notBuilt', ...
        ['The vx_core_mex MEX file (vx_core_mex.%s) is not in %s. Build it with ' ...
         'vx_build(''OutDir'', DIR) (toolbox/vx_build.m) or with CMake ' ...
         '(docs/building.md), then add DIR to the path.'], ...
        mexext(), fileparts(mfilename('fullpath')));
end

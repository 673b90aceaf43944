function outlet = vx_lsl_open(varargin)
% VX_LSL_OPEN  Publish the headset's stream on the Lab Streaming Layer.
%   VX_LSL_OPEN() offers the connected headset's stream to every program of
%   the lab through the Lab Streaming Layer (LSL): while a stream runs
%   (VX_START to VX_STOP), each sample goes to an LSL outlet of type 'EEG',
%   and each event to a second outlet of type 'Markers' named
%   '<Name> Markers': every VX_ANNOTATE and every event of a recording
%   (VX_RECORD's 'Annotations', 'Markers' and those its callbacks make),
%   each once, stamped with the event's own time: the moment it was made,
%   the time given with 'At', or the host time of the sample given with
%   'Sample' (once the clock fit places it). The gateway feeds the samples
%   from a thread of its own, so they keep flowing while MATLAB computes or
%   plots; VX_READ and the recording get every sample as before.
%   Open the outlet before VX_START: an LSL consumer receives only the
%   samples pushed after it subscribed.
%
%   The outlet carries one channel per row of VX_CHANNEL_MAP (the counter
%   last), its description the labels, types and units
%   (desc/channels/channel) and the manufacturer and model
%   (desc/acquisition). Each sample's stamp is the time the headset took it
%   on the host's steady clock (the clock of VX_CLOCK, the same as LSL's
%   local clock), from the fit of the sample counter to the host's clock,
%   not the time its packet arrived. A marker's stamp is on the same clock,
%   so an LSL recorder (LabRecorder) puts each event on the sample the
%   recording puts it on. A marker's text goes out as at most 1024 bytes of
%   UTF-8 (cut at a character's edge).
%
%   VX_LSL_OPEN(NAME, VALUE, ...) options:
%     'Name'      the stream's name (default: the headset's name, e.g.
%                 'LYX-0C4E')
%     'SourceId'  its source id, which lets consumers find it again after a
%                 restart (default: '<model>-<serial number>')
%     'Format'    'double' (default: the values exactly as VX_READ returns
%                 them) or 'float32' (half the bandwidth; the counter is
%                 exact up to 2^24 samples, 4.6 hours at 1000 Hz)
%     'SampleRate'  sets the rate first (VX_SET_SAMPLE_RATE): the outlet
%                 announces the rate set when it opens, so set the rate
%                 before, here or with VX_SET_SAMPLE_RATE (a stream at
%                 another rate is still published with its true stamps, and
%                 counted in chunks_at_other_rate)
%     'Library'   the absolute path of liblsl, when it is not where the
%                 operating system's loader finds it (liblsl.so, lsl.dll,
%                 liblsl.dylib)
%
%   OUTLET = VX_LSL_OPEN(...) returns the gateway's lsl_status: name,
%   source_id, marker_name, channel_count, labels, format, library,
%   library_version and the counts of what was pushed.
%
%   liblsl is loaded only here, at run time: install it from its release
%   packages (https://github.com/sccn/liblsl/releases). Without it every
%   other function works as before.
%
%   Errors: 'vexora:lsl:notFound' when liblsl cannot be loaded;
%   'vexora:lsl:tooOld' for a liblsl older than 1.14; 'vexora:lsl:alreadyOpen'
%   when the outlet is open; 'vexora:lsl:outletFailed' when liblsl makes no
%   outlet; 'vexora:state:notConnected' with no headset connected;
%   'vexora:mex:invalidArgument' for a bad option.
%
%   Example:
%     % needs: liblsl
%     vx_connect('LYX-91E4');                 % a model that streams at 1000 Hz
%     vx_lsl_open('SampleRate', 1000, 'Format', 'float32');
%     vx_start();
%     pause(60);
%     vx_stop();
%     vx_lsl_close();
%
%   See also VX_LSL_CLOSE, VX_LSL_SUBSCRIBE, VX_START, VX_CHANNEL_MAP, VX_CLOCK.

  % name, default, check
  opts = check_options('vx_lsl_open', {
    'Name',     '', {'text'}
    'SourceId', '', {'text'}
    'Format',     'double', {'choice', {'double', 'float32'}}
    'SampleRate', [], {'number', 1, Inf}
    'Library',    '', {'path'}
  }, varargin);
  session_require();
  if ~isempty(opts.SampleRate)
    vx_set_sample_rate(opts.SampleRate);
  end
  d = vx_device_info();
  if isempty(opts.Name)
    opts.Name = d.name;
    if isempty(opts.Name)
      opts.Name = sprintf('%s-%d', d.model, d.serial_number);
    end
  end
  if isempty(opts.SourceId)
    opts.SourceId = sprintf('%s-%d', d.model, d.serial_number);
  end
  map = d.channels;
  types = cell(size(map.kinds));
  for k = 1:numel(types)
    types{k} = lsl_type(map.kinds{k});
  end
  payload = struct('name', opts.Name, 'source_id', opts.SourceId, 'manufacturer', 'Vexora', ...
                   'model', d.model, 'sample_frequency_hz', d.rate, 'format', opts.Format, ...
                   'channels', struct('label', map.labels, 'type', types, 'unit', map.units), ...
                   'library', opts.Library);
  % The toolbox's event module sends every event itself, at its own time
  % (lsl_push_markers), rather than the gateway's copy of each annotate.
  payload.publish_annotations = false;
  r = gateway_call('lsl_open', payload);
  if nargout > 0
    outlet = r;
  end
end

function type = lsl_type(kind)
  % The channel types LSL's consumers know, for the channel map's kinds.
  kinds = {'EEG', 'EEG'; 'accelerometer', 'ACC'; 'gyroscope', 'GYRO'; 'counter', 'MISC'};
  row = find(strcmp(kind, kinds(:, 1)), 1);
  if isempty(row)
    type = 'MISC';
  else
    type = kinds{row, 2};
  end
end

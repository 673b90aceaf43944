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
%   The streams, as LSL's and XDF's meta-data conventions for EEG lay them
%   out: the outlet of type 'EEG' carries the EEG rows of VX_CHANNEL_MAP
%   and the counter (last); each channel's description gives its label,
%   type ('EEG'; 'MISC' for the counter), unit ('microvolts'; 'samples')
%   and, for a 10-20 site, its location (X toward the right ear, Y toward
%   the nasion, Z toward the vertex, in millimetres on a sphere of 85 mm),
%   and the stream's desc/cap (name, size, labelscheme '10-20'),
%   desc/reference (label, subtracted, common_average) and
%   desc/acquisition (manufacturer, model, serial_number, firmware,
%   resolution: the step of the values as carried at full scale, in
%   microvolts; full_scale, in microvolts). A headset with motion sensors
%   has a second outlet, '<Name> Motion' of type 'MoCap' (source id
%   '<SourceId>-motion'): AccelerationX/Y/Z in g and AngularVelocityX/Y/Z
%   in degrees/s, and the counter, stamped by the same clock fit.
%   'Layout', 'single' keeps every row in the one 'EEG' outlet instead.
%   Each sample's stamp is the time the headset took it
%   on the host's steady clock (the clock of VX_CLOCK, the same as LSL's
%   local clock), from the fit of the sample counter to the host's clock,
%   not the time its packet arrived; the stamps never go back within a
%   stream (as the fit learns, they join it smoothly). A marker's stamp is
%   on the same clock, so an LSL recorder (LabRecorder) puts each event on
%   the sample the recording puts it on. A marker's text goes out as at
%   most 1024 bytes of UTF-8 (cut at a character's edge).
%
%   The outlet announces the rate it opened with: while it is open,
%   VX_SET_SAMPLE_RATE (and VX_START's 'SampleRate') refuse another rate
%   ('vexora:lsl:rateAnnounced'); close it, set the rate, open it again
%   (same source id, so a recorder finds it again).
%
%   A consumer that stops pulling (a stalled recorder) costs the process at
%   most 'Buffer' seconds of the stream; beyond, liblsl drops that
%   consumer's oldest samples, and counts nothing.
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
%                 announces the rate set when it opens
%     'Buffer'    seconds of the stream liblsl keeps for a consumer that
%                 lags, 1 to 360 (default 10: about 60 MB for LYX's 39
%                 rows at 16000 Hz, 4 MB at 1000 Hz)
%     'Layout'    'streams' (default: EEG and motion apart) or 'single'
%                 (every row in the 'EEG' outlet)
%     'CapSize'   the cap's size for desc/cap/size (default '')
%     'Reference' the reference's label for desc/reference (default 'n/a')
%     'Library'   the absolute path of liblsl, when it is not where the
%                 operating system's loader finds it (liblsl.so, lsl.dll,
%                 liblsl.dylib)
%
%   OUTLET = VX_LSL_OPEN(...) returns the gateway's lsl_status: name,
%   source_id, marker_name, motion_name, channel_count, labels, format,
%   buffer_s, library, library_version and the counts of what was pushed.
%
%   liblsl is loaded only here, at run time: install it from its release
%   packages (https://github.com/sccn/liblsl/releases). Without it every
%   other function works as before.
%
%   Errors: 'vexora:lsl:notFound' when liblsl cannot be loaded;
%   'vexora:lsl:notLiblsl' for a library that is not liblsl;
%   'vexora:lsl:tooOld' for a liblsl older than 1.14;
%   'vexora:lsl:otherLibrary' for a 'Library' other than the liblsl this
%   process loaded already; 'vexora:lsl:alreadyOpen'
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
    'Buffer',     10, {'count', 1, 360}
    'Layout',     'streams', {'choice', {'streams', 'single'}}
    'CapSize',    '', {'path'}
    'Reference',  'n/a', {'text'}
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
  eeg = strcmp(map.kinds, 'EEG');
  full_scale = max([map.full_scale(eeg), NaN]);
  if strcmp(opts.Format, 'float32')
    step = double(eps(single(full_scale)));
  else
    step = eps(full_scale);
  end
  payload = struct('name', opts.Name, 'source_id', opts.SourceId, 'manufacturer', 'Vexora', ...
                   'model', d.model, 'sample_frequency_hz', d.rate, 'format', opts.Format, ...
                   'buffer_s', opts.Buffer, ...
                   'channels', lsl_channels(map, opts.Layout), ...
                   'cap', struct('name', sprintf('Vexora %s', d.model), 'size', opts.CapSize, ...
                                 'labelscheme', '10-20'), ...
                   'reference', struct('label', opts.Reference, 'subtracted', 'no', 'common_average', 'no'), ...
                   'acquisition', struct('serial_number', sprintf('%d', d.serial_number), ...
                                         'firmware', d.firmware_version, ...
                                         'resolution', sprintf('%.6g', step), ...
                                         'full_scale', sprintf('%.9g', full_scale)), ...
                   'library', opts.Library);
  % The toolbox's event module sends every event itself, at its own time
  % (lsl_push_markers), rather than the gateway's copy of each annotate.
  payload.publish_annotations = false;
  r = gateway_call('lsl_open', payload);
  if nargout > 0
    outlet = r;
  end
end

function channels = lsl_channels(map, layout)
  % One element per row of the channel map: its description by the XDF
  % conventions (lsl_kinds) and the outlet it goes to.
  kinds = lsl_kinds();
  count = numel(map.labels);
  channels = struct('label', map.labels, 'type', {''}, 'unit', {''}, 'outlet', {''}, 'location', {[]});
  xyz = recording_site_positions(map.sites, 85);
  motion_axis = 0;
  for k = 1:count
    row = find(strcmp(map.kinds{k}, kinds(:, 1)), 1);
    if isempty(row)
      row = size(kinds, 1);   % another kind: as the counter's MISC, in its own unit
      channels(k).unit = map.units{k};
    else
      channels(k).unit = kinds{row, 3};
    end
    channels(k).type = kinds{row, 2};
    if strcmp(kinds{row, 4}, 'motion')
      channels(k).type = [kinds{row, 2}, char('X' + mod(motion_axis, 3))];
      motion_axis = motion_axis + 1;
    end
    if strcmp(layout, 'streams')
      channels(k).outlet = kinds{row, 4};
    end
    if strcmp(map.kinds{k}, 'EEG') && all(isfinite(xyz(k, :)))
      channels(k).location = xyz(k, :);
    end
  end
end

function kinds = lsl_kinds()
  % The channel map's kinds as LSL's and XDF's meta-data conventions name
  % them: kind, type (the motion sensors' with the axis appended), unit,
  % outlet ('main': the EEG outlet, 'motion', 'both'). The last row is for
  % any other kind.
  kinds = {
    'EEG',           'EEG',             'microvolts', 'main'
    'accelerometer', 'Acceleration',    'g',          'motion'
    'gyroscope',     'AngularVelocity', 'degrees/s',  'motion'
    'counter',       'MISC',            'samples',    'both'
    '',              'MISC',            '',           'main'
  };
end

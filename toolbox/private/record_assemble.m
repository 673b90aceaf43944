function recording = record_assemble(data, sample, st, map, rate, device, options, file_info)
% RECORD_ASSEMBLE  The struct VX_RECORD returns (its help lists the fields),
%   from the samples kept (DATA, SAMPLE), the recording's state ST, the
%   channel map, rate and device, the options and the file's INFO.
  info = device.info;
  recording = struct();
  recording.data = data;
  recording.time = sample / rate;
  recording.sample = sample;
  recording.rate = rate;
  recording.channels = map;
  onset = zeros(1, 0);
  texts = cell(1, 0);
  uncertainty = zeros(1, 0);
  if ~isempty(st.note_chunks)
    notes = [st.note_chunks{:}];   % each block's events, joined once
    onset = [notes.onset];
    texts = [notes.text];
    uncertainty = [notes.uncertainty];
  end
  [onset, order] = sort(reshape(onset, 1, []));
  uncertainty = reshape(uncertainty(order), 1, []);
  recording.annotations = struct('onset', onset, 'sample', round(onset * rate), 'text', {texts(order)}, ...
                                 'uncertainty_s', uncertainty, 'well_placed', uncertainty <= 1e-3);
  recording.clock_fit = st.fits;
  recording.start_time = st.origin;
  recording.device = struct('name', device.name, 'model', info.device_model.name, ...
                            'serial_number', double(info.serial_number), ...
                            'firmware_version', info.firmware_version.text, 'info', info, ...
                            'features', device.features);
  recording.drops = struct('chunks', st.dropped_chunks, 'samples', st.dropped_samples, ...
                           'discarded_at_stop', st.discarded_at_stop);
  recording.duration = (st.last_position + 1) / rate;
  recording.samples = st.samples;
  ended = st.ended;
  ended.stop_error = st.stop_error;
  recording.ended = ended;
  recording.gaps = struct('onset', st.gaps_onset, 'duration', st.gaps_duration);
  recording.reconnects = st.reconnects;
  recording.odd_packets = st.odd_packets;
  recording.callback_errors = struct('count', st.callback_errors, 'identifier', st.callback_identifier, ...
                                     'message', st.callback_message);
  recording.refused_annotations = st.refused;
  recording.lsl_markers = st.markers;
  recording.lsl_markers_lost = st.markers_lost;
  recording.file = options.file;
  recording.file_info = file_info;
end

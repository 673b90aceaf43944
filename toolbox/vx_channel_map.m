function channels = vx_channel_map(labels)
% VX_CHANNEL_MAP  Names, kinds and units of the rows the stream delivers.
%   CHANNELS = VX_CHANNEL_MAP() returns the channel map of the connected
%   headset's stream: a struct whose fields each hold one entry per row of
%   the data that VX_READ returns (entry K describes row K):
%     labels      the electrode's label, or AccX, AccY, AccZ, GyroX, GyroY,
%                 GyroZ, Counter (1-by-N cell of texts)
%     kinds       'EEG', 'accelerometer', 'gyroscope' or 'counter' (cell)
%     units       'uV' (microvolts), 'g', 'deg/s', or '' for the counter
%     electrodes  the electrode number (1 to electrode_count) of an EEG row,
%                 NaN for the others (1-by-N double)
%     sites       the electrode's 10-20 site as the device names it ('' for
%                 the other rows)
%     gains       the electrode's gain multiplier (1 for the other rows)
%     full_scale  the row's full-scale range in its units: the stream's
%                 values lie within -full_scale to +full_scale, as the
%                 headset's model delivers them (1-by-N double). An EEG
%                 row's is the amplifier's full scale after the gain, the
%                 same at every gain: the electrode's input range is
%                 full_scale / gain (an electrode beyond it reads at the
%                 rail). NaN for the counter
%   The rows come in the device's order: the enabled electrodes, the
%   accelerometer (x, y, z) when the headset has one, the gyroscope (x, y,
%   z) when it has one, and last the sample counter (0 at the first sample of
%   each stream). A disabled electrode has no row (see VX_SET_CHANNEL).
%
%   CHANNELS = VX_CHANNEL_MAP(LABELS) first names the electrodes after your
%   montage: LABELS is a cell array of one text per electrode, in electrode
%   order (disabled ones included), for example {'F3', 'F4'} for a
%   two-electrode headset. VX_CHANNEL_MAP({}) restores the device's own
%   site names. The labels last until the next VX_CONNECT, which can also
%   set them (option 'Labels'). Each label is 1 to 12 printable ASCII
%   characters (codes 32 to 126) with no leading or trailing space, because
%   a file's header holds it behind "EEG " in a 16-character field; no two
%   may be the same in any letter case (VX_SET_CHANNEL matches labels in any
%   case), nor AccX ... GyroZ or Counter. Labels are checked before
%   anything changes: refused ones leave the map as it was.
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:mex:invalidArgument' for LABELS of the wrong count, kind or
%   form, or not all different.
%
%   Example:
%     vx_connect();
%     map = vx_channel_map();
%     eeg = strcmp(map.kinds, 'EEG');       % the EEG rows
%     fprintf('%s ', map.labels{eeg});
%
%   See also VX_READ, VX_SET_CHANNEL, VX_DEVICE_INFO.
  if nargin > 0
    labels = check_labels('vx_channel_map', labels);
  end
  s = session_require();
  if nargin > 0
    count = numel(s.electrodes);
    if isempty(labels)
      labels = {s.electrodes.site};
    elseif numel(labels) ~= count
      check_misuse('vx_channel_map', 'LABELS must hold %d texts, one per electrode (it holds %d).', ...
              count, numel(labels));
    end
    for k = 1:count
      s.electrodes(k).label = labels{k};
    end
    s = session_stream_drop_map(s);   % built again with the new labels
  end
  [channels, s] = session_stream_map(s);
  session_record(s);
end

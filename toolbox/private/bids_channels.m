function [header, rows] = bids_channels(recording)
% BIDS_CHANNELS  The rows of *_channels.tsv, one per row of the channel map, in its order.
%   Columns: name (the label, as the data file names it), type (BIDS's:
%   EEG, ACCEL, GYRO, SYSCLOCK for the sample counter, MISC), units (uV,
%   g, deg/s, n/a), status and status_description (BIDS_CHANNEL_STATUS).
  header = {'name', 'type', 'units', 'status', 'status_description'};
  c = recording.channels;
  types = recording_channel_types('bids', c.kinds);
  units = recording_channel_types('bids_unit', c.units);
  [status, reason] = bids_channel_status(recording);
  rows = [reshape(c.labels, [], 1), reshape(types, [], 1), reshape(units, [], 1), reshape(status, [], 1), ...
          reshape(reason, [], 1)];
end

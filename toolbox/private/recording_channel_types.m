function out = recording_channel_types(what, values)
% RECORDING_CHANNEL_TYPES  A channel's kind and unit as each outside format names them.
%   TYPES = RECORDING_CHANNEL_TYPES(FORMAT, KINDS) maps the channel map's
%   kinds (a cell of texts) to FORMAT's channel types: 'bids' (BIDS's
%   channels.tsv: EEG, ACCEL, GYRO, SYSCLOCK, MISC), 'fieldtrip' (the
%   chantype of FieldTrip's data structures, BIDS's types in lower case),
%   'eeglab' (chanlocs.type, among the types MNE's EEGLAB reader knows, so
%   motion sensors and the counter are MISC). A kind not in the table is
%   MISC ('misc').
%   KINDS = RECORDING_CHANNEL_TYPES('kind', BIDS_TYPES) maps BIDS types back.
%   UNITS = RECORDING_CHANNEL_TYPES('bids_unit' | 'brainvision_unit', UNITS)
%   maps the channel map's units to those of channels.tsv and FieldTrip
%   ('uV', 'g', 'deg/s', 'n/a' for none) or of a BrainVision header (uV
%   with the micro sign, as its readers expect; 'n/a' for none, since an
%   empty unit reads as uV);
%   UNITS = RECORDING_CHANNEL_TYPES('unit', FILE_UNITS) maps either back, and
%   other spellings of a unit too: microvolts as uV or as "µV" with the
%   micro sign (U+00B5) or the Greek mu (U+03BC).
%   UNITS = RECORDING_CHANNEL_TYPES('spelling', FILE_UNITS) maps only those
%   spellings, keeping every other unit as the file wrote it (EDF's units).
  % kind, BIDS type, FieldTrip chantype, EEGLAB type
  kinds = {
    'EEG',           'EEG',      'eeg',      'EEG'
    'accelerometer', 'ACCEL',    'accel',    'MISC'
    'gyroscope',     'GYRO',     'gyro',     'MISC'
    'counter',       'SYSCLOCK', 'sysclock', 'MISC'
  };
  % toolbox unit, BIDS and FieldTrip unit, BrainVision unit
  units = {
    'uV',    'uV',    char([194 181 86])
    'g',     'g',     'g'
    'deg/s', 'deg/s', 'deg/s'
    '',      'n/a',   'n/a'
  };
  if exist('OCTAVE_VERSION', 'builtin') == 0
    units{1, 3} = native2unicode(uint8([194 181 86]), 'UTF-8');   % MATLAB holds characters, not bytes
  end
  % toolbox unit, how other programs also write it
  spellings = {
    'uV', native2unicode(uint8([194 181 86]), 'UTF-8')
    'uV', native2unicode(uint8([206 188 86]), 'UTF-8')
  };
  switch what
    case 'bids'
      out = mapped(values, kinds(:, 1), kinds(:, 2), 'MISC');
    case 'fieldtrip'
      out = mapped(values, kinds(:, 1), kinds(:, 3), 'misc');
    case 'eeglab'
      out = mapped(values, kinds(:, 1), kinds(:, 4), 'MISC');
    case 'kind'
      out = mapped(upper(values), kinds(:, 2), kinds(:, 1), 'EEG');
    case 'bids_unit'
      out = mapped(values, units(:, 1), units(:, 2), '');
      out(strcmp(out, '')) = values(strcmp(out, ''));
    case 'brainvision_unit'
      out = mapped(values, units(:, 1), units(:, 3), '');
      out(strcmp(out, '')) = values(strcmp(out, ''));
    case 'unit'
      out = recording_channel_types('spelling', values);
      for k = 1:numel(values)
        row = find(strcmp(values{k}, units(:, 2)) | strcmp(values{k}, units(:, 3)), 1);
        if ~isempty(row)
          out{k} = units{row, 1};
        end
      end
    case 'spelling'
      out = values;
      for k = 1:numel(values)
        row = find(strcmp(values{k}, spellings(:, 2)), 1);
        if ~isempty(row)
          out{k} = spellings{row, 1};
        end
      end
  end
end

function out = mapped(values, from, to, fallback)
  out = cell(size(values));
  for k = 1:numel(values)
    row = find(strcmp(values{k}, from), 1);
    if isempty(row)
      out{k} = fallback;
    else
      out{k} = to{row};
    end
  end
end

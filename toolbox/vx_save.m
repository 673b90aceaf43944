function info = vx_save(recording, filename, varargin)
% VX_SAVE  Save a recording as EDF+, BDF+ or a MAT-file.
%   VX_SAVE(RECORDING, FILENAME) writes RECORDING (as VX_RECORD returns it)
%   in the format FILENAME's extension names:
%     .edf  EDF+ (continuous, "EDF+C"), 16-bit samples
%     .bdf  BDF+ (continuous, "BDF+C"), 24-bit samples
%     .mat  MAT-file version 7 holding the struct as the variable
%           "recording", readable by MATLAB and GNU Octave
%   An existing file is replaced.
%
%   INFO = VX_SAVE(...) also returns how each channel was stored.
%
%   VX_SAVE(..., NAME, VALUE) sets identification texts of EDF+ and BDF+
%   files (printable ASCII; spaces become '_'; ignored for .mat):
%     'PatientId'    the patient's code (default 'X', unknown)
%     'PatientName'  the patient's name (default 'X')
%     'RecordingId'  the hospital's administration code of the recording
%                    (default 'X')
%     'Technician'   who made the recording (default 'X')
%
%   Arguments:
%     RECORDING  struct with data (channels-by-samples, physical units),
%                sample (0-based positions), rate (Hz), channels (labels,
%                kinds, units, electrodes), annotations (onset in seconds,
%                text), start_time (seconds since the Unix epoch, NaN when
%                unknown) and optionally device (name, model, serial_number,
%                firmware_version)
%     FILENAME   text ending in .edf, .bdf or .mat (any letter case)
%
%   How EDF+ and BDF+ files hold a recording:
%     - Signals: one per channel, labelled and with the physical dimension
%       of the channel map; the transducer field says "EEG electrode N",
%       "Accelerometer", "Gyroscope" or "Sample counter modulo M".
%     - Physical range: each signal's range is that of its data widened by
%       1 % (and to contain 0 when positions are filled, see below), a
%       constant signal by 1 % of its value or at least 0.01; no sample
%       clips. The digital range is the full width (-32768..32767 for EDF+,
%       -8388608..8388607 for BDF+), so a sample is within half a step of
%       INFO.quantisation of its value.
%     - Counter: stored exactly modulo M = 2^16 (EDF+) or 2^24 (BDF+),
%       physical range 0..M-1, one count per step: EDF+ holds 65536 samples
%       (about 4 s at 16000 Hz) before it wraps, BDF+ 16777216 (17 min).
%       VX_LOAD unwraps it. A reader that takes the digital limits for
%       overflow would show NaN where the counter is 0 or M-1 modulo M.
%     - Time: the file is the stream's continuous sample grid from its
%       sample 0 at RATE. The header's start date and time are UTC: the
%       second in which sample 0 falls (START_TIME rounded down; the .mat
%       file keeps the fraction). A subsecond start is not written, because
%       BioSig would then place every annotation late by that fraction.
%     - Lost samples are never spliced out: their positions hold physical 0,
%       and an annotation "Samples lost: K (T ms)" with the gap's duration
%       starts at the first of them. The last data record is filled to its
%       end with physical 0 after an annotation "End of recording" whose
%       duration is that of the filling. VX_LOAD drops both again.
%     - Data records: the longest of 1, 0.5, 0.25, 0.2, 0.125, 0.1, 0.05,
%       0.04, 0.025, 0.02 ... 0.001 s that holds a whole number of samples
%       per signal and keeps a record within 61440 bytes (the shortest when
%       none does); for example 0.5 s for 39 channels at 1000 Hz and 0.025 s
%       (BDF+) or 0.04 s (EDF+) at 16000 Hz.
%     - Annotations: one TAL per annotation in the data record holding its
%       onset, times written to 0.1 us; control characters in texts become
%       spaces. The device's name, model, serial number and firmware are the
%       equipment subfield of the recording identification, joined by "/".
%
%   Output INFO (struct):
%     format              'EDF+C', 'BDF+C' or 'MAT v7'
%     quantisation        1-by-C, channel units per digital step (0 for .mat)
%     physical_min, physical_max  1-by-C, the signals' physical ranges (for
%                         .mat the data's own minimum and maximum)
%     digital_min, digital_max    1-by-C (NaN for .mat)
%     counter_modulus     2^16 or 2^24 (NaN for .mat)
%     record_duration     seconds per data record (NaN for .mat)
%     samples_per_record  samples of each signal per record (NaN for .mat)
%     records             data records written (NaN for .mat)
%     lost_samples        positions filled because the stream lost them
%     padding_samples     positions filled after the last sample
%
%   Errors:
%     vexora:mex:invalidArgument  RECORDING malformed, FILENAME without a
%                                 known extension, an unknown or malformed
%                                 option, a label over 16 or a unit over 8
%                                 characters, no samples (EDF+/BDF+), a
%                                 start outside 1985-2084
%     vexora:mex:fileError        the file cannot be opened or written (a
%                                 partly written file is deleted)
%
%   Example:
%     rec = vx_record(10);
%     info = vx_save(rec, 'session.bdf', 'PatientId', 'P017');
%     fprintf('%s: %.3g %s per step\n', rec.channels.labels{1}, ...
%             info.quantisation(1), rec.channels.units{1});
%     again = vx_load('session.bdf');
%
%   See also VX_LOAD, VX_RECORD.
  if nargin < 2
    error('vexora:mex:invalidArgument', 'vx_save needs a recording and a file name.');
  end
  [filename, extension] = file_extension(filename);
  if ~any(strcmp(extension, {'.edf', '.bdf', '.mat'}))
    error('vexora:mex:invalidArgument', 'FILENAME must end in .edf, .bdf or .mat ("%s").', filename);
  end
  options = parse_options(varargin);
  recording_check(recording);

  if strcmp(extension, '.mat')
    count = size(recording.data, 1);
    try
      save(filename, 'recording', '-v7');
    catch err
      error('vexora:mex:fileError', 'Cannot write "%s": %s', filename, err.message);
    end
    if isempty(recording.data)
      low = NaN(1, count);
      high = NaN(1, count);
    else
      low = min(recording.data, [], 2)';
      high = max(recording.data, [], 2)';
    end
    none = NaN(1, count);
    info = struct('format', 'MAT v7', 'quantisation', zeros(1, count), 'physical_min', low, ...
                  'physical_max', high, 'digital_min', none, 'digital_max', none, 'counter_modulus', NaN, ...
                  'record_duration', NaN, 'samples_per_record', NaN, 'records', NaN, 'lost_samples', 0, ...
                  'padding_samples', 0);
  else
    info = edf_write(recording, filename, strcmp(extension, '.bdf'), options);
  end
  if nargout == 0
    clear info;
  end
end

function options = parse_options(args)
  options = struct('patient_id', '', 'patient_name', '', 'recording_id', '', 'technician', '');
  names = {'PatientId', 'PatientName', 'RecordingId', 'Technician'};
  keys = fieldnames(options);
  if mod(numel(args), 2) ~= 0
    error('vexora:mex:invalidArgument', 'Options must come in name-value pairs.');
  end
  for k = 1:2:numel(args)
    name = args{k};
    value = args{k + 1};
    if isa(name, 'string')
      name = char(name);
    end
    if isa(value, 'string')
      value = char(value);
    end
    if ~ischar(name) || ~isrow(name)
      error('vexora:mex:invalidArgument', 'Option names must be texts.');
    end
    which = find(strcmpi(name, names));
    if isempty(which)
      error('vexora:mex:invalidArgument', 'Unknown option "%s"; the options are %s.', name, strjoin(names, ', '));
    end
    if ~ischar(value) || ~(isrow(value) || isempty(value))
      error('vexora:mex:invalidArgument', 'Option "%s" must be a text.', names{which});
    end
    options.(keys{which}) = value;
  end
end

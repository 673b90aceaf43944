function fields = edf_identity(ids, device, start_time)
% EDF_IDENTITY  The header's patient and recording identification and its start date and time.
%   FIELDS = EDF_IDENTITY(IDS, DEVICE, START_TIME) gives the texts patient,
%   recording, start_date and start_time of the header: IDS has patient_id,
%   patient_name, recording_id and technician ('' unknown, printable ASCII,
%   spaces become '_'); DEVICE (struct name, model, serial_number,
%   firmware_version, or []) becomes the equipment subfield "name/model/
%   serial/firmware". The start is UTC, the second in which sample 0 falls
%   (START_TIME rounded down); NaN writes EDF+'s unknown start, 01.01.85
%   00.00.00 and "Startdate X". Raises 'vexora:mex:invalidArgument' for
%   texts that do not fit and for starts outside 1985-2084.
  [fields.start_date, fields.start_time, startdate] = start_fields(floor(start_time));
  fields.patient = sprintf('%s X X %s', subfield(ids.patient_id, true), subfield(ids.patient_name, true));
  if numel(fields.patient) > 80
    bad('PatientId and PatientName must fit in 80 characters together.');
  end
  recording = sprintf('Startdate %s %s %s ', startdate, subfield(ids.recording_id, true), ...
                      subfield(ids.technician, true));
  if numel(recording) > 79
    bad('RecordingId and Technician are too long for the 80-character recording identification.');
  end
  equipment = equipment_of(device);
  fields.recording = [recording, equipment(1:min(end, 80 - numel(recording)))];
end

function [date_field, time_field, startdate] = start_fields(whole)
  % The fraction is not written: BioSig counts annotation onsets from the
  % header's second even when the first record starts later, so a subsecond
  % start would misplace every annotation there.
  if isempty(whole) || isnan(whole)
    date_field = '01.01.85';
    time_field = '00.00.00';
    startdate = 'X';
    return;
  end
  days = floor(whole / 86400);
  seconds = whole - 86400 * days;
  v = datevec(datenum(1970, 1, 1) + days);
  if v(1) < 1985 || v(1) > 2084
    bad('The start time must fall in the years 1985 to 2084, which EDF+ and BDF+ dates can hold.');
  end
  months = {'JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'};
  date_field = sprintf('%02d.%02d.%02d', v(3), v(2), mod(v(1), 100));
  time_field = sprintf('%02d.%02d.%02d', floor(seconds / 3600), floor(mod(seconds, 3600) / 60), mod(seconds, 60));
  startdate = sprintf('%02d-%s-%04d', v(3), months{v(2)}, v(1));
end

function text = equipment_of(device)
  if ~isstruct(device)
    text = 'X';
    return;
  end
  parts = {'', '', '', ''};
  names = {'name', 'model', 'serial_number', 'firmware_version'};
  for k = 1:4
    if isfield(device, names{k})
      value = device.(names{k});
      if isnumeric(value) && isscalar(value) && isfinite(value)
        parts{k} = sprintf('%.0f', double(value));
      elseif ischar(value)
        parts{k} = strrep(subfield(value, false), '/', '-');
      end
    end
  end
  if all(cellfun('isempty', parts))
    text = 'X';
  else
    text = strjoin(parts, '/');
  end
end

function text = subfield(text, strict)
  % An EDF+ identification subfield: printable ASCII, no spaces, X when unknown.
  if isempty(text)
    text = 'X';
    return;
  end
  codes = double(text);
  if any(codes < 32 | codes > 126)
    if strict
      bad('PatientId, PatientName, RecordingId and Technician must be printable ASCII.');
    end
    text(codes < 32 | codes > 126) = '_';
  end
  text = strrep(text, ' ', '_');
end

function bad(message, varargin)
  check_misuse('', message, varargin{:});
end

function info = vx_save(recording, filename, varargin)
% VX_SAVE  Save a recording as EDF+, BDF+, BrainVision, EEGLAB or a MAT-file, never destroying what was there.
%   VX_SAVE(RECORDING, FILENAME) writes RECORDING (as VX_RECORD returns it)
%   in the format FILENAME's extension names:
%     .edf  EDF+ (continuous, "EDF+C"), 16-bit samples
%     .bdf  BDF+ (continuous, "BDF+C"), 24-bit samples
%     .vhdr BrainVision: the header NAME.vhdr, the markers NAME.vmrk and
%           the data NAME.eeg as IEEE float32, multiplexed (see below)
%     .set  EEGLAB dataset: the EEG structure VX_TO_EEGLAB returns as the
%           variable "EEG" of an uncompressed MAT-file (version 6), the
%           data inside it as doubles; a dataset beyond that format's
%           2 GB a variable (about 1.9 hours of 39 channels at 1000 Hz)
%           keeps its data in NAME.fdt beside it as float32, as EEGLAB
%           does; EEGLAB and MNE-Python's read_raw_eeglab open both
%     .mat  MAT-file version 7 holding the struct as the variable
%           "recording", readable by MATLAB and GNU Octave
%   The file is written under a temporary name in the same folder
%   (".NAME.EXT.<random>.part"), checked (a .mat file is read back and
%   compared, a .set's size held against its header), and only then
%   renamed over FILENAME in one step. A save that
%   fails or is interrupted (Ctrl-C) raises a file error, removes the
%   temporary file and leaves an existing FILENAME byte for byte as it was.
%   A file that a recording (VX_RECORD) or another save, in this process
%   or another, is writing is refused with 'vexora:file:inUse'; while the
%   save runs, it holds the name the same way (the hidden folder
%   ".NAME.EXT.lock" beside it, removed when it is done).
%
%   INFO = VX_SAVE(...) also returns how each channel was stored.
%
%   VX_SAVE(..., NAME, VALUE) options (names in any letter case):
%     'Overwrite'    false (default) refuses an existing FILENAME with
%                    'vexora:file:exists' before anything is written, as
%                    VX_RECORD and VX_SAVE_BIDS do, so that no recording is
%                    replaced by accident; true replaces it (a script that
%                    saves to the same name again needs 'Overwrite', true)
%     'PatientId'    the patient's code (default 'X', unknown)
%     'PatientName'  the patient's name (default 'X')
%     'RecordingId'  the hospital's administration code of the recording
%                    (default 'X')
%     'Technician'   who made the recording (default 'X')
%   The last four are identification texts of EDF+ and BDF+ files
%   (printable ASCII; spaces become '_'; ignored for .vhdr, .set and
%   .mat).
%
%   Arguments:
%     RECORDING  struct with data (channels-by-samples, physical units; NaN
%                and +-Inf allowed, see below), sample (0-based positions),
%                rate (Hz), channels (labels, kinds, units, electrodes, and
%                optionally gains and full_scale, see Physical range),
%                annotations (onset in seconds, text), start_time (seconds
%                since the Unix epoch, NaN when unknown) and optionally
%                device (name, model, serial_number, firmware_version)
%     FILENAME   text ending in .edf, .bdf, .vhdr, .set or .mat (any
%                letter case)
%
%   How BrainVision files hold a recording: the continuous grid from
%   position 0, as EDF+ does (lost samples and gaps hold 0 under a marker
%   "Bad Interval" whose text is the mark, "BAD lost samples: K (T ms)",
%   "BAD reconnect gap: T s"; no end padding); each annotation a "Comment"
%   marker on its sample, round(onset * rate), counted from 1 (position +
%   1). EEGLAB files hold only the samples that arrived, with a 'boundary'
%   event of duration K at each run of K positions without a sample
%   (VX_TO_EEGLAB), which VX_LOAD puts back.
%   BrainVision stores float32: every value is the recording's rounded to
%   float32 (INFO.quantisation: the step at the row's largest value), NaN
%   and +-Inf as they are, the counter modulo 2^24 (exact in float32;
%   VX_LOAD unwraps it), units uV (written with the micro sign), g, deg/s and n/a for the
%   counter, its start the "New Segment" marker's date (UTC, to the
%   microsecond), control characters in texts as spaces. Its three files
%   are each written under a temporary name, then renamed, the header
%   last. EEGLAB holds the doubles as they are (an .fdt float32, each
%   value rounded as BrainVision's; it is written first, then renamed, the
%   .set last).
%
%   How EDF+ and BDF+ files hold a recording:
%     - Signals: one per channel. Labels follow the EDF+ convention "TYPE
%       label": "EEG Fp1" for EEG rows, "MISC AccX", "MISC Counter" for the
%       others (MNE-Python's infer_types reads them as eeg and misc), so an
%       EEG label has at most 12 and another at most 11 printable ASCII
%       characters. Units are those of the channel map; the transducer field
%       says "EEG electrode N", "Accelerometer", "Gyroscope" or "Sample
%       counter modulo M".
%     - Physical range, fixed before the first sample (a file written as a
%       recording happens cannot take it from the data), symmetric about 0:
%         BDF+, every row    +-full scale of the row
%         EDF+, EEG          +-3276.7 x gain uV, capped at the full scale:
%                            steps of 0.1 x gain uV, about 0.1 uV at the
%                            electrode's input (the stream delivers input x
%                            gain)
%         EDF+, motion       +-full scale
%       The full scale is channels.full_scale (the amplifier's input range
%       in delivered units) where given, else by kind: EEG 187500 uV,
%       accelerometer 16 g, gyroscope 2000 deg/s; gains default to 1. The
%       digital range is symmetric about 0 as well (-32767..32767 for EDF+,
%       -8388607..8388607 for BDF+): digital 0 is physical 0, so a stored 0
%       reads back as 0 (also in readers that ignore the range's offset),
%       and a sample inside the range is within half a step of
%       INFO.quantisation of its value.
%     - Clipping: a value beyond its range (and +-Inf) is stored as the
%       range's limit, never wrapped; NaN is stored as 0. Both are counted
%       per channel (INFO.clipped_samples, INFO.nan_samples) and marked by
%       annotations over their spans, "BAD clipped: Fp1 O2" and "BAD NaN
%       stored as 0: Fp1" (spans less than a second apart joined).
%     - Counter: stored exactly modulo M = 2^16 (EDF+) or 2^24 (BDF+),
%       physical range 0..M-1 over the full digital width (-32768..32767,
%       -8388608..8388607), one count per step, so its digital 0 is not its
%       physical 0 (a reader that ignores the offset reads it shifted by
%       M/2): EDF+ holds 65536 samples
%       (about 4 s at 16000 Hz) before it wraps, BDF+ 16777216 (17 min).
%       VX_LOAD unwraps it. A reader that takes the digital limits for
%       overflow would show NaN where the counter is 0 or M-1 modulo M.
%     - Time: the file is the stream's continuous sample grid from its
%       sample 0 at RATE. The header's start date and time are UTC: the
%       second in which sample 0 falls (START_TIME rounded down; the .mat
%       file keeps the fraction). A subsecond start is not written, because
%       BioSig would then place every annotation late by that fraction.
%     - Filled positions are never spliced out: they hold physical 0 (the
%       counter its lowest value) under an annotation whose text starts with
%       "BAD", so MNE's reject_by_annotation skips them: "BAD lost samples:
%       K (T ms)" where the stream lost K samples, "BAD reconnect gap: T s"
%       (or "BAD gap: ...") where a recording's link was down, and "BAD end
%       padding" over the filling of the last data record. VX_LOAD drops
%       them again.
%     - Data records: the longest of 1, 0.5, 0.25, 0.2, 0.125, 0.1, 0.05,
%       0.04, 0.025, 0.02 ... 0.001 s that holds a whole number of samples
%       per signal, keeps a record within 61440 bytes and divides the
%       recording into whole records (no padding), down to 0.1 s (or the
%       longest within 61440 bytes, when that is shorter); else the longest
%       within 61440 bytes (the shortest when none is); for example 0.5 s
%       for 39 channels and 2000 samples at 1000 Hz, 0.1 s for 2100.
%     - Annotations: TALs in the data records (onsets from sample 0, times
%       written to 0.1 us), each record with room for its time-keeping TAL,
%       its share of the recording's annotations (at least 20 a second of
%       up to 40 bytes of text) and the longest text, so every annotation
%       is in the file; control characters in texts become spaces. The device's name, model, serial number and firmware
%       are the equipment subfield of the recording identification, joined
%       by "/".
%
%   Output INFO (struct):
%     format              'EDF+C', 'BDF+C', 'BrainVision (IEEE float32)',
%                         'EEGLAB dataset (MAT v6, double)', 'EEGLAB
%                         dataset (MAT v6, float32 .fdt)' or 'MAT v7'
%     quantisation        1-by-C, channel units per digital step (0 for .mat
%                         and a .set with its data inside)
%     physical_min, physical_max  1-by-C, the signals' physical ranges (for
%                         .mat the data's own minimum and maximum)
%     digital_min, digital_max    1-by-C (NaN for .mat)
%     counter_modulus     2^16 or 2^24 (NaN for .mat)
%     record_duration     seconds per data record (NaN for .mat)
%     samples_per_record  samples of each signal per record (NaN for .mat)
%     records             data records written (NaN for .mat)
%     lost_samples        positions filled because the stream lost them
%     gap_samples         positions filled as gaps (0 for vx_save)
%     padding_samples     positions filled after the last sample
%     clipped_samples     1-by-C, values stored as their range's limit
%     nan_samples         1-by-C, NaN values stored as 0
%     failed              false (a failed save raises an error instead)
%
%   Errors:
%     vexora:mex:invalidArgument  RECORDING malformed, FILENAME without a
%                                 known extension, an unknown or malformed
%                                 option, a label or unit too long (see
%                                 Signals), no samples (EDF+/BDF+), a start
%                                 outside 1985-2084
%     vexora:file:inUse           a recording or a save, of this or another
%                                 process, is writing FILENAME (the message
%                                 says which); wait until it ends
%     vexora:file:exists          FILENAME exists and 'Overwrite' is false
%     vexora:file:openFailed      the temporary file cannot be created
%     vexora:file:writeFailed     a write, flush, close or rename failed, or
%                                 the file read back differs or is shorter
%                                 than it says (disk full, a file size
%                                 limit); FILENAME is untouched
%
%   Example:
%     vx_connect();
%     rec = vx_record(10);
%     info = vx_save(rec, 'session.bdf', 'PatientId', 'P017');
%     fprintf('%s: %.3g %s per step\n', rec.channels.labels{1}, ...
%             info.quantisation(1), rec.channels.units{1});
%     again = vx_load('session.bdf');
%
%   See also VX_LOAD, VX_RECORD, VX_REPAIR, VX_SAVE_BIDS, VX_TO_EEGLAB.
  if nargin < 2
    check_misuse('vx_save', 'give a recording and a file name.');
  end
  [format, filename] = format_of('vx_save', filename, 'any');
  % name, default, check
  r = check_options('vx_save', {
    'PatientId',   '',   {'path'}
    'PatientName', '',   {'path'}
    'RecordingId', '',   {'path'}
    'Technician',  '',   {'path'}
    'Overwrite',   false, {'flag'}
  }, varargin);
  options = struct('patient_id', r.PatientId, 'patient_name', r.PatientName, 'recording_id', r.RecordingId, ...
                   'technician', r.Technician);
  overwrite = r.Overwrite;
  recording = format_samples(recording);   % one kept in its file only is read from it
  recording_check(recording);
  % Held while the file is written: a recording of the name, here or in
  % another process, is refused until the save is done, and it refuses
  % the save while it records.
  lock = file_lock_take('vx_save', filename, 'vx_save');
  held = onCleanup(@() file_lock_release(lock));
  if ~overwrite && exist(filename, 'file') == 2
    error('vexora:file:exists', '"%s" exists already; give ''Overwrite'', true to replace it.', filename);
  end

  info = format.save(recording, filename, options);
  if nargout == 0
    clear info;
  end
end

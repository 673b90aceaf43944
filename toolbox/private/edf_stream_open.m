function w = edf_stream_open(filename, plan)
% EDF_STREAM_OPEN  Open an EDF+ or BDF+ file to be written as a recording happens.
%   W = EDF_STREAM_OPEN(FILENAME, PLAN) creates FILENAME, writes its whole
%   header (record count 0) and flushes it, so that the file opens from the
%   first moment on, and returns the writer W, a handle
%   (containers.Map holding the state under 'state'), so an onCleanup made
%   right after this call sees the current state: onCleanup(@()
%   edf_stream_close(W)). PLAN fields:
%     format        'EDF' or 'BDF'
%     rate          Hz
%     channels      labels, kinds ('EEG', 'accelerometer', 'gyroscope',
%                   'counter'), units, electrodes; optionally gains (1-by-C,
%                   default 1) and full_scale (1-by-C, the symmetric full
%                   scale of each row in its units, NaN for the counter;
%                   default by kind, see EDF_RANGES)
%     start_time    Unix time (s) of sample 0, NaN when not known yet
%     device        struct name, model, serial_number, firmware_version, or []
%     ids           struct patient_id, patient_name, recording_id,
%                   technician ('' unknown)
%     samples_hint  expected number of positions, or Inf (picks a record
%                   duration that needs no padding, see EDF_RECORD_LENGTH)
%     overwrite     false refuses an existing FILENAME
%     annotation_text_bytes  (optional, default EDF_TEXT_FIT(): 256) the
%                   longest annotation text in UTF-8 bytes the file holds;
%                   EDF_STREAM_ANNOTATE shortens longer ones
%     event_bytes   (optional, default 0) the bytes of the TALs a file of
%                   samples_hint positions will hold, so that each record
%                   has room for its share (EDF_RECORD_LENGTH)
%     display_name  (optional, default FILENAME) the file the errors name:
%                   the user's, when FILENAME is a temporary file for it
%     longest_record  (optional, default 1) the longest data record, s
%                   (EDF_RECORD_LENGTH): a sample reaches the disk only
%                   with its whole record
%     flush_after   (optional, default 1) seconds the oldest sample of the
%                   records written may wait for a flush (EDF_STREAM_TICK)
%   Each data record has room for 20 events a second of up to 40 bytes of
%   text, one more of the longest text, and the mark naming the events
%   sidecar; more wait for the records after (EDF_STREAM_ANNOTATE). An
%   events sidecar left beside FILENAME by the file it replaces is
%   removed.
%   Labels are written in the EDF+ convention "TYPE label": "EEG Fp1" for
%   EEG rows, "MISC AccX" for the others, so labels of EEG rows have at most
%   12 and the others at most 11 printable ASCII characters; units at most 8.
%
%   Errors: 'vexora:file:exists' (FILENAME exists, overwrite false: nothing
%   touched), 'vexora:file:openFailed' (FILENAME cannot be created),
%   'vexora:file:writeFailed' (its header cannot be written: the file is
%   removed again),
%   'vexora:mex:invalidArgument' (PLAN malformed, a label too long).
%
%   See also EDF_STREAM_APPEND, EDF_STREAM_CLOSE.
  s = edf_stream_state(plan, filename);
  s.file = filename;
  s.name = filename;   % the file messages name
  if isfield(plan, 'display_name')
    s.name = plan.display_name;
  end
  if ~plan.overwrite && exist(filename, 'file') == 2
    error('vexora:file:exists', '"%s" exists already; ask to overwrite it to replace it.', s.name);
  end
  s.fid = fopen(filename, 'w', 'ieee-le');
  if s.fid < 0
    error('vexora:file:openFailed', 'Cannot open "%s" for writing (is its folder there and writable?).', s.name);
  end
  file_discard(s.sidecar);   % the sidecar of a file replaced would name events not in this one
  w = containers.Map();
  w('state') = s;
  try
    % On disk before any sample comes: a file cut short at once still opens.
    s = edf_stream_put(w, s, edf_header_encode(s.header));
    s = edf_stream_sync(w, s);
  catch err
    % No room even for the header (a full disk): no file is left behind,
    % so the same name can be used again once there is room.
    fclose(s.fid);
    file_discard(filename);
    error('vexora:file:writeFailed', ['Cannot write the header of "%s" (disk full or a file size limit?); ' ...
          'nothing was left behind: make room and try again.'], s.name);
  end
  w('state') = s;
end

function report = vx_repair(filename)
% VX_REPAIR  Make an EDF+ or BDF+ file left by a crash whole again, keeping every complete record.
%   VX_REPAIR(FILENAME) mends the file a recording was streaming into when
%   its process died (killed, a crash, a power cut): such a file can hold
%   complete data records beyond the count its header holds (the count is
%   brought up to date about once a second), and a partial record at its
%   end. VX_REPAIR sets the header's count to the complete records on disk
%   and cuts the partial record, so every reader (EDFlib refuses a file
%   whose count disagrees with its length) opens it with every sample that
%   reached the disk whole. A file that is whole already is left untouched.
%
%   VX_REPAIR mends only what it can prove: the record count (-1, or one
%   that disagrees with the file's size) and a partial last record, on a
%   header that agrees with itself and with the file's size: the number of
%   header bytes 256 * (1 + the number of signals), every number field a
%   number (the record count, digital ranges and samples per record whole),
%   a positive record duration, every signal but the annotations with the
%   same samples per record (one rate), no signal and no data record beyond
%   61440 bytes, and a header that counts records with at least one whole
%   on disk. A header that lied about its record size would have its data
%   cut as a "partial record"; VX_REPAIR refuses any such file with
%   'vexora:file:badFormat' and a message naming the field, and leaves it
%   byte for byte as it was. VX_LOAD's warning offers VX_REPAIR only for a
%   file that passes the same check.
%
%   A file that a recording is writing is not repaired: VX_REPAIR refuses
%   it with 'vexora:file:inUse' (the recorder's lock, left only by a
%   recorder that is gone, is taken over: see VX_RECORD).
%
%   The repaired file is written beside FILENAME under a temporary name
%   (".NAME.EXT.<random>.part") and renamed over it in one step: a repair
%   that fails or is interrupted leaves FILENAME as it was, and the
%   temporary file is removed.
%
%   After a crash the last record holds no "BAD end padding" mark and
%   clipping still open holds no "BAD clipped" mark: readers see the file
%   end with the last complete record, and annotations queued but not yet
%   written are not in it. Everything written before the last flush is.
%   VX_LOAD reads a file before repair too (with the warning
%   'vexora:file:incomplete').
%
%   REPORT = VX_REPAIR(FILENAME) returns a struct:
%     file            FILENAME
%     records_before  the record count the header held (-1: none)
%     records_after   the complete records kept (the header's count now)
%     bytes_cut       bytes of a partial record removed from the end
%     changed         true when the file was rewritten
%
%   Arguments:
%     FILENAME  text ending in .edf or .bdf (any letter case)
%
%   Errors:
%     vexora:mex:invalidArgument  FILENAME not a text or of another extension
%     vexora:file:inUse           a recording (or a save) of this or another
%                                 process is writing FILENAME; wait until
%                                 it ends
%     vexora:file:unreadable      the file is missing or cannot be read
%     vexora:file:badFormat       the content is not an EDF(+) or BDF(+) file,
%                                 or its header disagrees with itself or
%                                 the file's size (FILENAME untouched)
%     vexora:file:openFailed      the repaired copy cannot be created
%     vexora:file:writeFailed     writing or renaming the copy failed
%                                 (FILENAME untouched)
%
%   Example:
%     % needs: a file session.bdf
%     report = vx_repair('session.bdf');
%     fprintf('%d records kept, %d bytes cut\n', report.records_after, report.bytes_cut);
%     rec = vx_load('session.bdf');
%
%   See also VX_RECORD, VX_LOAD, VX_SAVE.
  if nargin < 1
    check_misuse('vx_repair', 'give a file name.');
  end
  % Only a file written as it records can be cut short.
  [~, filename] = format_of('vx_repair', filename, 'live');
  % A file being recorded is not cut short: its recorder still writes it.
  lock = file_lock_take('vx_repair', filename, 'vx_repair');
  held = onCleanup(@() file_lock_release(lock));
  [header, h, layout] = edf_read_header(filename, false);
  why = edf_header_problem(h, layout);
  if ~isempty(why)
    error('vexora:file:badFormat', '"%s" cannot be repaired, %s; the file is left as it was.', filename, why);
  end
  report = struct('file', filename, 'records_before', layout.header_records, 'records_after', layout.records, ...
                  'bytes_cut', layout.tail, 'changed', false);
  if layout.header_records == layout.records && layout.tail == 0
    return;
  end
  row = edf_header_row('records');
  header(row.offset + (1:row.width)) = uint8(double(edf_header_field(row, layout.records)));
  temp = file_temp(filename);
  cleanup = onCleanup(@() file_discard(temp));
  copy_records(filename, temp, header, layout);
  file_replace(temp, filename);
  report.changed = true;
end

function copy_records(filename, temp, header, layout)
  % The header as mended, then the complete records, in pieces of about
  % 16 MB so a long recording needs little memory.
  source = fopen(filename, 'r');
  if source < 0
    error('vexora:file:unreadable', 'Cannot open "%s" for reading.', filename);
  end
  closer = onCleanup(@() fclose(source));
  target = fopen(temp, 'w');
  if target < 0
    error('vexora:file:openFailed', 'Cannot write the repaired copy of "%s" (is its folder writable?).', filename);
  end
  ok = fwrite(target, header, 'uint8') == numel(header) && fseek(source, layout.header_bytes, 'bof') == 0;
  left = layout.records * layout.record_bytes;
  piece = layout.record_bytes * max(1, floor(16e6 / layout.record_bytes));
  while ok && left > 0
    bytes = fread(source, min(piece, left), 'uint8=>uint8');
    ok = numel(bytes) == min(piece, left) && fwrite(target, bytes, 'uint8') == numel(bytes);
    left = left - numel(bytes);
  end
  ok = fclose(target) == 0 && ok;
  if ~ok
    error('vexora:file:writeFailed', 'Cannot write the repaired copy of "%s" (disk full?).', filename);
  end
end

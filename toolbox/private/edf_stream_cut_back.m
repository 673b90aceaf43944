function s = edf_stream_cut_back(s)
% EDF_STREAM_CUT_BACK  Leave a file whose writing failed as every reader takes it: whole records, counted.
%   S = EDF_STREAM_CUT_BACK(S), for the closed file of a writer whose write
%   failed (a full disk, a file-size limit), measures what reached the disk:
%   the data records there whole (at most S.records), sets the header's
%   record count to them and cuts the bytes of a record written only in
%   part (the gateway's 'truncate_file'), so that strict readers open the
%   file as it lies. A file without a whole record is removed (S.removed):
%   readers refuse a file of no records. What cannot be done is left as it
%   is (a repair with VX_REPAIR then mends it): this never raises.
  listing = dir(s.file);
  if numel(listing) ~= 1
    return;
  end
  whole = min(s.records, floor(max(listing.bytes - s.header_bytes, 0) / s.record_bytes));
  s.records = whole;
  if whole == 0
    file_discard(s.file);
    s.removed = exist(s.file, 'file') ~= 2;
    return;
  end
  if write_header(s, whole)
    s.counted = whole;
    s.start_dirty = false;
  end
  try
    % the count on disk decides how much the file keeps
    vx_core_mex('truncate_file', struct('path', s.file, 'size_bytes', s.header_bytes + s.counted * s.record_bytes));
  catch
  end
end

function ok = write_header(s, records)
  % The record count, and the start when it changed since the last flush;
  % overwrites bytes the file holds, so it needs no room on the disk.
  ok = false;
  fid = fopen(s.file, 'r+', 'ieee-le');
  if fid < 0
    return;
  end
  fields = {'records'};
  values = {records};
  if s.start_dirty
    fields = [fields, {'recording', 'start_date', 'start_time'}];
    values = [values, {s.header.recording, s.header.start_date, s.header.start_time}];
  end
  ok = true;
  for k = 1:numel(fields)
    row = edf_header_row(fields{k});
    text = uint8(double(edf_header_field(row, values{k})));
    ok = ok && fseek(fid, row.offset, 'bof') == 0 && fwrite(fid, text, 'uint8') == numel(text);
  end
  ok = fclose(fid) == 0 && ok;
end

function s = edf_stream_sync(w, s)
% EDF_STREAM_SYNC  Make every record written durable, then the header say so.
%   S = EDF_STREAM_SYNC(W, S) flushes the records to the operating system,
%   then rewrites the header's record count (and, when the start changed,
%   its recording identification, start date and start time) in place, and
%   flushes again: the count never exceeds the records on disk. A writer
%   with a watch then checks its file is still there (EDF_STREAM_WATCH).
  flush(w, s);
  if s.start_dirty
    % recording identification, start date and start time lie together
    fields = {'recording', 'start_date', 'start_time'};
    text = '';
    for k = 1:numel(fields)
      text = [text, edf_header_field(edf_header_row(fields{k}), s.header.(fields{k}))]; %#ok<AGROW>
    end
    first = edf_header_row('recording');
    s = edf_stream_put(w, s, uint8(double(text)), first.offset);
    s.start_dirty = false;
  end
  row = edf_header_row('records');
  s = edf_stream_put(w, s, uint8(double(edf_header_field(row, s.records))), row.offset);
  s.counted = s.records;
  flush(w, s);
  s.unflushed_since = NaN;
  s.clock = tic();
  edf_stream_watch(w, s);
end

function flush(w, s)
  % Octave buffers fwrite; MATLAB's fopen(..., 'w') flushes every write and
  % has no fflush.
  if exist('fflush', 'builtin') || exist('fflush', 'file')
    if fflush(s.fid) ~= 0
      s.failed = true;
      w('state') = s;
      error('vexora:file:writeFailed', 'Cannot flush "%s" (disk full or a file size limit?).', s.name);
    end
  end
end

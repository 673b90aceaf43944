function edf_stream_watch(w, s)
% EDF_STREAM_WATCH  After a flush, check that the writer's file still is the one it writes.
%   EDF_STREAM_WATCH(W, S), with the writer W's state S just flushed
%   (EDF_STREAM_SYNC), does nothing for a writer without a watch; for one
%   with W('watch') (FILE_WATCH) it checks that the file's name still leads
%   to the file opened, holding what was written: its folder there (and
%   the same folder), the file there, the same file (FILE_IDENTITY's key),
%   as long as the records written, its header's record count the one just
%   written (how MATLAB, without a file's key, tells a copy put in its
%   place), the rest of the header as the writer wrote it, and the
%   time-keeping mark ("+") at the start of the annotations of every
%   record written since the last check: a file truncated and then written
%   past by this writer (which writes each record at its own place) has
%   zeros there. (A cut inside the data that later records cover again,
%   sparing those marks, goes unseen.) It then refreshes the watch's lock
%   (FILE_LOCK_REFRESH). On any difference it marks the writer failed
%   (nothing more goes into the file) and raises 'vexora:file:lost' saying
%   which: the folder gone or made again, the file deleted, replaced,
%   truncated, grown by another writer, or its lock lost to another
%   writer. Two stats, a read of the header and a few bytes, and the
%   lock's refresh: about 3 ms for 39 channels, cheap enough for every
%   flush.
  if ~isKey(w, 'watch')
    return;
  end
  watch = w('watch');
  [why, watch] = difference(watch, s);
  if isempty(why) && ~isempty(watch.lock)
    [held, found] = file_lock_refresh(watch.lock);
    if ~held
      why = 'lost its lock';
      if ~isempty(found)
        why = sprintf('lost its lock to %s of process %d on %s', found.holder, round(found.pid), found.host);
      end
    end
  end
  if isempty(why)
    watch.checked = s.records;
    w('watch') = watch;
    return;
  end
  s.failed = true;
  s.foreign = true;
  w('state') = s;
  error('vexora:file:lost', ['"%s" %s while it was being recorded; nothing more was written to it. Keep other ' ...
        'programs away from a file while it records, and record again.'], s.file, why);
end

function [why, watch] = difference(watch, s)
  why = '';
  written = s.header_bytes + s.records * s.record_bytes;
  folder = file_identity(watch.folder);
  if ~folder.exists
    why = sprintf('is gone with its folder "%s"', watch.folder);
    return;
  end
  if ~isequal(folder.key, watch.folder_id.key)
    why = sprintf('is gone (its folder "%s" was removed and made again)', watch.folder);
    return;
  end
  file = file_identity(watch.file);
  if ~file.exists
    why = 'was deleted';
  elseif ~isequal(file.key, watch.file_id.key)
    why = 'was replaced by another file';
  elseif file.size < written
    why = sprintf('was truncated to %d bytes (the recording had written %d)', file.size, written);
  elseif file.size > written
    why = sprintf('grew to %d bytes, beyond the %d the recording wrote (another program writes it)', file.size, written);
  else
    [why, watch] = content_difference(watch, s);
  end
end

function [why, watch] = content_difference(watch, s)
  why = '';
  fid = fopen(watch.file, 'r');
  if fid < 0
    why = 'cannot be read any more';
    return;
  end
  closer = onCleanup(@() fclose(fid));
  % The signals' fields never change once written: encoded once. The
  % general fields (the count, the start) are made from the state each time.
  if isempty(watch.signals)
    whole = edf_header_encode(s.header);
    watch.signals = whole(257:end);
  end
  layout = edf_header_layout();
  general = layout(strcmp({layout.scope}, 'general'));
  text = '';
  for k = 1:numel(general)
    value = s.header.(general(k).name);
    if strcmp(general(k).name, 'records')
      value = s.records;
      count = general(k).offset + (1:general(k).width);
    end
    text = [text, edf_header_field(general(k), value)]; %#ok<AGROW>
  end
  expected = [uint8(double(text)), watch.signals];
  header = fread(fid, [1, s.header_bytes], 'uint8=>uint8');
  if ~isequal(header(count), expected(count))
    why = 'was replaced by another file (its header holds another record count)';
    return;
  end
  if ~isequal(header, expected)
    why = sprintf('was truncated or written over (its header differs from byte %d on)', ...
                  find(header ~= expected, 1) - 1);
    return;
  end
  for r = max(watch.checked, 1):s.records
    at = s.header_bytes + (r - 1) * s.record_bytes + s.data_bytes;
    fseek(fid, at, 'bof');
    if ~isequal(fread(fid, 1, 'uint8=>char'), '+')
      why = sprintf('was truncated (its data record %d, from byte %d, is gone)', r, at - s.data_bytes);
      return;
    end
  end
end

function kept = bids_stage_keep(stage, file)
% BIDS_STAGE_KEEP  Keep a copy of a dataset's file in the staging folder before a save replaces it.
%   KEPT = BIDS_STAGE_KEEP(STAGE, FILE) copies FILE, when it is there, into
%   STAGE.replaced, in the staging folder (BIDS_STAGE), and
%   returns the copy's name ('' when FILE is missing): a shared file of the
%   dataset (participants.tsv, a subject's electrodes) is replaced by one
%   rename and, should the save fail after it, comes back by one rename of
%   this copy (BIDS_STAGE_MOVE). The copy is written while the save writes
%   its new files, before anything in the dataset changes, so a full disk
%   fails the save there. Raises 'vexora:file:unreadable' or
%   'vexora:file:openFailed' or 'vexora:file:writeFailed'.
  kept = '';
  if exist(file, 'file') ~= 2
    return;
  end
  [~, name, extension] = fileparts(file);
  kept = fullfile(stage.replaced, [name extension]);
  file_write_bytes(kept, file_bytes(file), kept);
end

function bytes = file_bytes(file)
  fid = fopen(file, 'r');
  if fid < 0
    error('vexora:file:unreadable', 'Cannot read "%s" to keep a copy of it while the dataset changes.', file);
  end
  bytes = fread(fid, Inf, 'uint8=>uint8');
  fclose(fid);
end

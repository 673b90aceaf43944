function file_lock_write(folder, owner)
% FILE_LOCK_WRITE  Write a lock's owner into FOLDER/owner, whole or not at all.
%   FILE_LOCK_WRITE(FOLDER, OWNER) writes the fields FILE_LOCK_OWNER reads,
%   through a temporary file renamed over the old one, so that a reader
%   never sees a lock without its owner or half of one. Errors as
%   FILE_WRITE_ATOMIC.
  text = sprintf('holder=%s\nhost=%s\npid=%d\ntoken=%s\nsince=%.3f\ntime=%.3f\nfile=%s\n', owner.holder, ...
                 owner.host, round(owner.pid), owner.token, owner.since, owner.time, owner.file);
  file_write_atomic(fullfile(folder, 'owner'), text_utf8(text));
end

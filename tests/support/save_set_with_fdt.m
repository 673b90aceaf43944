function info = save_set_with_fdt(recording, filename)
% SAVE_SET_WITH_FDT  Write RECORDING as the EEGLAB dataset FILENAME with its data in the .fdt beside it.
%   INFO = SAVE_SET_WITH_FDT(RECORDING, FILENAME) is what vx_save writes for
%   a dataset past the bound of a MAT-file of version 6 (2^31 bytes a
%   variable), made here for a small recording: the toolbox's own writer
%   (EEGLAB_SAVE, private to it) with a bound of 0 bytes, so the data go
%   to NAME.fdt beside FILENAME as float32, the .set written under a
%   temporary name and renamed over FILENAME as vx_save does. INFO as
%   VX_SAVE returns it. The writer's copy lies in a folder of its own under
%   the system's temporary folder, removed when done.
  copies = tempname();
  mkdir(copies);
  removed = onCleanup(@() remove_folder(copies));
  unload = use_the_writer(copies, {'eeglab', 'file', 'recording', 'text', 'clock', 'check'});
  temp = file_temp(filename);
  try
    info = eeglab_save(recording, temp, filename, 0);
    file_replace(temp, filename);
  catch err
    file_discard(temp);   % here, while the copy of the writer is still there
    rethrow(err);
  end
end

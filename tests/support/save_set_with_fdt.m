function info = save_set_with_fdt(recording, filename)
% SAVE_SET_WITH_FDT  Write RECORDING as the EEGLAB dataset FILENAME with its data in the .fdt beside it.
%   INFO = SAVE_SET_WITH_FDT(RECORDING, FILENAME) is what vx_save writes for
%   a dataset past the bound of a MAT-file of version 6 (2^31 bytes a
%   variable), made here for a small recording: the toolbox's own writer
%   (EEGLAB_SAVE, private to it) with a bound of 0 bytes, so the data go
%   to NAME.fdt beside FILENAME as float32. INFO as VX_SAVE returns it.
  unload = use_the_writer(fileparts(filename), {'eeglab', 'file', 'recording', 'text', 'clock', 'check'});
  info = eeglab_save(recording, filename, filename, 0);
end

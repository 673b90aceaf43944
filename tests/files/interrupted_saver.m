function interrupted_saver(root, ready)
% INTERRUPTED_SAVER  Save two recordings into a BIDS dataset in turn, over and over, until interrupted.
%   INTERRUPTED_SAVER(ROOT, READY) saves the recordings A and B of
%   INTERRUPT_CHECKS in turn as run 2 of sub-01 in the dataset ROOT
%   ('Overwrite', true), without end, and writes the file READY before the
%   first save, for INTERRUPT_CHECKS to interrupt it (SIGINT, as Ctrl-C)
%   at a moment of its choosing.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(here);
  [a, b] = interrupt_recordings();
  fid = fopen(ready, 'w');
  fclose(fid);
  while true
    vx_save_bids(a, root, 'Subject', '01', 'Task', 'rest', 'Run', 2, 'Overwrite', true);
    vx_save_bids(b, root, 'Subject', '01', 'Task', 'rest', 'Run', 2, 'Overwrite', true);
  end
end

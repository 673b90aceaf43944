function crash_recorder(mex_dir, file, seconds, rate)
% CRASH_RECORDER  Record the widest simulated device into FILE, to be killed.
%   CRASH_RECORDER(MEX_DIR, FILE, SECONDS, RATE) connects to the simulated
%   LYX headset (39 channels) at RATE Hz and records SECONDS into FILE (.edf
%   or .bdf) with vx_record. When the first block has been read it writes
%   FILE.started, so that whoever kills this process counts from the
%   recording's start.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  vx_connect('LYX-91E4');
  vx_set_sample_rate(rate);
  marker = [file '.started'];
  rec = vx_record(seconds, 'File', file, 'Progress', false, 'Overwrite', true, ...
                  'OnBlock', @(block, elapsed) mark_start(marker));
  fprintf('ended: %s (%s)\n', rec.ended.reason, rec.ended.message);
  vx_close();
end

function answer = mark_start(marker)
  answer = [];
  if ~exist(marker, 'file')
    fid = fopen(marker, 'w');
    fclose(fid);
  end
end

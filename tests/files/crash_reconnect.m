function crash_reconnect(mex_dir, file)
% CRASH_RECONNECT  Record until the link is lost and the reconnect hangs, to be killed then.
%   CRASH_RECONNECT(MEX_DIR, FILE) records the simulated LYX headset at
%   4000 Hz into FILE (.edf: data records of 0.1 s, so the records of the
%   last 0.4 s before the loss wait for a flush) with vx_record. 2 s in, from its 'OnBlock'
%   function, it writes the newest stream position read so far to
%   FILE.seen, makes the simulated headset never come up again on a connect
%   (the gateway's connect then waits its 30 s) and drops the link; then
%   FILE.dropped marks that whoever kills this process may do so while the
%   recorder waits for its reconnect.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  vx_connect('LYX-91E4');
  vx_set_sample_rate(4000);
  state = containers.Map();
  state('done') = false;
  rec = vx_record(60, 'File', file, 'Progress', false, 'Overwrite', true, ...
                  'OnBlock', @(block, elapsed) drop_once(state, file, block, elapsed));
  fprintf('ended: %s (%s)\n', rec.ended.reason, rec.ended.message);
end

function answer = drop_once(state, file, block, elapsed)
  answer = [];
  if state('done') || elapsed < 2 || ~block.available
    return;
  end
  state('done') = true;
  write_text([file '.seen'], sprintf('%d\n', block.sample(end)));
  vx_sim('set', 'connect_comes_up', 0);
  vx_sim('drop');
  write_text([file '.dropped'], '');
end

function write_text(name, text)
  fid = fopen(name, 'w');
  fprintf(fid, '%s', text);
  fclose(fid);
end

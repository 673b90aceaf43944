function failed = file_limit_checks(mex_dir, folder)
% FILE_LIMIT_CHECKS  Saves and a recording that hit the process's file-size limit.
%   FAILED = FILE_LIMIT_CHECKS(MEX_DIR, FOLDER) runs under a file-size limit
%   set by the caller (ulimit -f: a write past it fails, and Octave's own
%   save then returns without error, leaving a truncated file). FOLDER holds
%   old.edf, old.bdf and old.mat, each smaller than the limit. It saves a
%   recording too large for the limit over each of them, which must fail
%   with 'vexora:file:writeFailed' (the caller compares the old files byte
%   for byte), and records the simulated LYX headset at 1000 Hz into
%   FOLDER/limited.bdf until the limit ends it, which must end with reason
%   'file error' (the caller opens the file with the readers). Prints one
%   PASS/FAIL line per check, closes with "limit: N passed, N failed" and
%   returns N failed.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  checks = {};
  big = synthetic_recording(30, 1000, [], zeros(0, 2), cell(0, 2));
  for ext = {'.edf', '.bdf', '.mat'}
    target = fullfile(folder, ['old' ext{1}]);
    try
      vx_save(big, target, 'Overwrite', true);
      checks(end + 1, :) = {['a save too large for the limit fails: ' ext{1}], 'it reported success'}; %#ok<AGROW>
    catch err
      checks(end + 1, :) = {['a save too large for the limit fails: ' ext{1}], ...
                            mismatch(err.identifier, 'vexora:file:writeFailed')}; %#ok<AGROW>
    end
    listing = dir(fullfile(folder, ['.old' ext{1} '*']));
    checks(end + 1, :) = {['no temporary file is left behind: ' ext{1}], ...
                          mismatch(numel(listing), 0)}; %#ok<AGROW>
  end
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  rec = vx_record(60, 'File', fullfile(folder, 'limited.bdf'), 'Progress', false, 'KeepData', true);
  checks(end + 1, :) = {'the limit ends the recording as a file error', mismatch(rec.ended.reason, 'file error')};
  checks(end + 1, :) = {'with the file area''s identifier', mismatch(rec.ended.identifier, 'vexora:file:writeFailed')};
  checks(end + 1, :) = {'the stream is stopped', mismatch(vx_sim('get', 'stream_running'), 0)};
  vx_close();
  save(fullfile(folder, 'limited_kept.mat'), '-struct', 'rec', 'sample');
  failed = 0;
  for k = 1:size(checks, 1)
    if isempty(checks{k, 2})
      fprintf('PASS limit: %s\n', checks{k, 1});
    else
      failed = failed + 1;
      fprintf('FAIL limit: %s\n    %s\n', checks{k, 1}, checks{k, 2});
    end
  end
  fprintf('limit: %d passed, %d failed\n', size(checks, 1) - failed, failed);
end

function problem = mismatch(actual, expected)
  problem = '';
  if ~isequal(actual, expected)
    problem = sprintf('%s, expected %s', mat2str_any(actual), mat2str_any(expected));
  end
end

function text = mat2str_any(value)
  if ischar(value)
    text = ['"' value '"'];
  else
    text = mat2str(value);
  end
end

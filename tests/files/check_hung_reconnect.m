function failed = check_hung_reconnect(file)
% CHECK_HUNG_RECONNECT  A recording killed while its reconnect hung (CRASH_RECONNECT).
%   FAILED = CHECK_HUNG_RECONNECT(FILE) checks that FILE, as the kill left
%   it, holds from position 0 without a break every whole data record of
%   what was read before the link was lost (FILE.seen: the newest position
%   then): the recorder flushed before it began to wait. A record still
%   being filled when the link went holds positions not yet on disk.
%   Prints one PASS/FAIL line per check, closes with "reconnect: N passed,
%   N failed" and returns N failed.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  checks = cell(0, 2);
  seen = str2double(fileread([file '.seen']));
  try
    back = vx_load(file);
    fid = fopen(file, 'r');
    head = fread(fid, 256, 'uint8=>char')';
    fclose(fid);
    per_record = round(str2double(head(245:252)) * back.rate);   % the header's record duration
    whole = floor((seen + 1) / per_record) * per_record;
    n = numel(back.sample);
    checks(end + 1, :) = {sprintf('every whole record of the %d positions read before the loss is on disk', seen + 1), ...
                          mismatch(n >= whole && isequal(back.sample, 0:n - 1), true, ...
                                   sprintf('%d positions on disk, %d expected', n, whole))};
    counter = back.data(strcmp(back.channels.kinds, 'counter'), :);
    checks(end + 1, :) = {'their sample counter runs without a break', ...
                          mismatch(all(mod(diff(counter), 2 ^ 16) == 1), true, 'the counter breaks')};
  catch err
    checks(end + 1, :) = {'vx_load reads the file as the kill left it', sprintf('%s: %s', err.identifier, err.message)};
  end
  failed = 0;
  for k = 1:size(checks, 1)
    if isempty(checks{k, 2})
      fprintf('PASS reconnect: %s\n', checks{k, 1});
    else
      failed = failed + 1;
      fprintf('FAIL reconnect: %s\n    %s\n', checks{k, 1}, checks{k, 2});
    end
  end
  fprintf('reconnect: %d passed, %d failed\n', size(checks, 1) - failed, failed);
end

function problem = mismatch(actual, expected, says)
  problem = '';
  if ~isequal(actual, expected)
    problem = says;
  end
end

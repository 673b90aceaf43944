function failed = check_early_kill(file)
% CHECK_EARLY_KILL  A recording killed before its first data record was whole.
%   FAILED = CHECK_EARLY_KILL(FILE) checks that FILE holds at most its
%   header (read by the format's byte positions: no byte beyond the header,
%   a record count of 0), that VX_LOAD reads it without error as no
%   samples, and that VX_REPAIR reports no record in it and changes
%   nothing. Prints one PASS/FAIL line per check, closes with "early: N
%   passed, N failed" and returns N failed.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  checks = cell(0, 2);
  fid = fopen(file, 'r');
  if fid < 0
    checks(end + 1, :) = {'the killed recording left its file', 'no file'};
  else
    bytes = fread(fid, Inf, 'uint8=>uint8');
    fclose(fid);
    head = char(bytes(1:min(256, end))');
    header_bytes = str2double(head(185:min(192, end)));
    checks(end + 1, :) = {'the header alone: no byte beyond it', ...
                          mismatch(numel(bytes), header_bytes)};
    checks(end + 1, :) = {'its record count is 0', mismatch(str2double(head(237:min(244, end))), 0)};
    try
      back = vx_load(file);
      checks(end + 1, :) = {'vx_load reads it as no samples', mismatch([numel(back.sample), size(back.data, 2)], [0, 0])};
    catch err
      checks(end + 1, :) = {'vx_load reads it as no samples', sprintf('%s: %s', err.identifier, err.message)};
    end
    try
      report = vx_repair(file);
      checks(end + 1, :) = {'vx_repair reports no record and changes nothing', ...
                            mismatch([report.records_before, report.records_after, report.changed], [0, 0, 0])};
    catch err
      checks(end + 1, :) = {'vx_repair reports no record and changes nothing', sprintf('%s: %s', err.identifier, err.message)};
    end
  end
  failed = 0;
  for k = 1:size(checks, 1)
    if isempty(checks{k, 2})
      fprintf('PASS early: %s\n', checks{k, 1});
    else
      failed = failed + 1;
      fprintf('FAIL early: %s\n    %s\n', checks{k, 1}, checks{k, 2});
    end
  end
  fprintf('early: %d passed, %d failed\n', size(checks, 1) - failed, failed);
end

function problem = mismatch(actual, expected)
  problem = '';
  if ~isequal(actual, expected)
    problem = sprintf('%s, expected %s', mat2str(actual), mat2str(expected));
  end
end

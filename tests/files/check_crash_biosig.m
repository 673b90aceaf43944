function failed = check_crash_biosig(folder, manifest)
% CHECK_CRASH_BIOSIG  Open recordings that were cut short with BioSig, as they lie.
%   FAILED = CHECK_CRASH_BIOSIG(FOLDER, MANIFEST) reads each file the
%   MANIFEST names (see check_crash_files.py) with BioSig's mexSLOAD and
%   checks that its sample counter runs from 0 without a break over at
%   least the manifest's seconds. Prints one PASS/FAIL line per file,
%   closes with "biosig: N passed, N failed" and returns N failed.
  fid = fopen(manifest, 'r');
  rows = textscan(fid, '%s %f %s');
  fclose(fid);
  passed = 0;
  failed = 0;
  for k = 1:numel(rows{1})
    name = rows{1}{k};
    try
      problem = check_file(fullfile(folder, name), rows{2}(k));
    catch err
      problem = err.message;
    end
    if isempty(problem)
      passed = passed + 1;
      fprintf('PASS biosig %s: opens as it lies, every sample to the last flush\n', name);
    else
      failed = failed + 1;
      fprintf('FAIL biosig %s: opens as it lies, every sample to the last flush\n    %s\n', name, problem);
    end
  end
  fprintf('biosig: %d passed, %d failed\n', passed, failed);
end

function problem = check_file(path, min_seconds)
  [signals, header] = mexSLOAD(path, 0, 'OVERFLOWDETECTION:OFF');
  at = find(strcmp(strtrim(header.Label(:)'), 'MISC Counter'), 1);
  if isempty(at)
    problem = 'no counter signal';
    return;
  end
  if ~isempty(regexp(path, '\.edf$', 'once'))
    modulus = 2 ^ 16;
  else
    modulus = 2 ^ 24;
  end
  counter = round(signals(:, at)');
  steps = mod(diff(counter), modulus);
  whole = find(steps ~= 1, 1);
  if isempty(whole)
    whole = numel(counter);
  end
  padding = counter(whole + 1:end);   % the last record's padding: one value, shorter than a record
  per_record = round(header.SampleRate * header.Dur);
  problem = '';
  if isempty(counter) || counter(1) ~= 0
    problem = 'the counter does not start at 0';
  elseif numel(padding) >= per_record || numel(unique(padding)) > 1
    problem = sprintf('the counter breaks at %d of %d', whole, numel(counter));
  elseif whole < min_seconds * header.SampleRate
    problem = sprintf('%d samples, at least %d expected', whole, round(min_seconds * header.SampleRate));
  end
end

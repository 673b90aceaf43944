function failed = check_bv_with_biosig(folder, cases)
% CHECK_BV_WITH_BIOSIG  Open the BrainVision files vx_save wrote with BioSig and compare them with the recordings.
%   FAILED = CHECK_BV_WITH_BIOSIG(FOLDER, CASES) reads, for each name in the
%   cell array CASES, FOLDER/NAME.vhdr (with its .vmrk and .eeg) with
%   BioSig's mexSLOAD (libbiosig, from Debian's octave-biosig) and compares
%   it with the recording in FOLDER/NAME.mat, as make_check_files writes
%   them: labels, rate, every sample exactly as float32 holds it on the
%   grid from position 0 (positions without a sample 0, the counter modulo
%   2^24), and each annotation and mark of positions without samples at
%   its position counted from 1 (see check_continuous.py, which checks the
%   same with MNE-Python and neo). Prints one PASS/FAIL line per check,
%   closes with "biosig_bv: N passed, N failed" and returns N failed.
  passed = 0;
  failed = 0;
  for k = 1:numel(cases)
    stored = load(fullfile(folder, [cases{k} '.mat']));
    file = [cases{k} '.vhdr'];
    try
      results = check_file(fullfile(folder, file), stored.recording);
    catch err
      results = {'open with BioSig', err.message};
    end
    for r = 1:size(results, 1)
      if isempty(results{r, 2})
        passed = passed + 1;
        fprintf('PASS biosig_bv %s: %s\n', file, results{r, 1});
      else
        failed = failed + 1;
        fprintf('FAIL biosig_bv %s: %s\n    %s\n', file, results{r, 1}, results{r, 2});
      end
    end
  end
  fprintf('biosig_bv: %d passed, %d failed\n', passed, failed);
end

function results = check_file(path, rec)
  [signals, header] = mexSLOAD(path, 0, 'OVERFLOWDETECTION:OFF');
  problems = {};
  if ~isequal(strtrim(header.Label(:)'), rec.channels.labels)
    problems{end + 1} = sprintf('labels %s', strjoin(header.Label(:)', ' '));
  end
  if header.SampleRate ~= rec.rate
    problems{end + 1} = sprintf('rate %g, expected %g', header.SampleRate, rec.rate);
  end
  results = {'labels and rate', strjoin(problems, '; ')};

  grid = zeros(size(rec.data, 1), rec.sample(end) + 1);
  grid(:, rec.sample + 1) = rec.data;
  counter = strcmp(rec.channels.kinds, 'counter');
  grid(counter, :) = mod(round(grid(counter, :)), 2^24);
  wanted = double(single(grid));
  problem = '';
  if ~isequal(size(signals), size(wanted'))
    problem = sprintf('%d-by-%d, expected %d-by-%d', size(signals), size(wanted'));
  elseif ~isequaln(signals, wanted')
    problem = sprintf('largest difference %g', max(abs(signals(:) - reshape(wanted', [], 1))));
  end
  results(end + 1, :) = {'every sample float32-exact, positions without samples 0', problem};

  % Events but the segment start (type 0x7FFE), by position: annotations
  % on round(onset * rate) + 1, runs without samples from their first.
  keep = header.EVENT.TYP ~= hex2dec('7FFE');
  got_at = header.EVENT.POS(keep)' - 1;
  got_text = header.EVENT.CodeDesc(header.EVENT.TYP(keep))';
  at = round(rec.annotations.onset * rec.rate);
  texts = rec.annotations.text;
  sample = rec.sample;
  jumps = find(diff([-1, sample]) > 1);
  for j = jumps
    first = (j > 1) * (sample(max(j - 1, 1)) + 1);
    at(end + 1) = first; %#ok<AGROW>
    texts{end + 1} = 'BAD '; %#ok<AGROW>
  end
  [at, order] = sort(at);
  texts = texts(order);
  [got_at, order] = sort(got_at);
  got_text = got_text(order);
  problem = '';
  if numel(got_at) ~= numel(at) || any(got_at ~= at)
    problem = sprintf('positions %s, expected %s', mat2str(got_at), mat2str(at));
  else
    for n = 1:numel(at)
      if ~strncmp(got_text{n}, texts{n}, numel(texts{n})) || (strcmp(texts{n}, 'BAD ') && ...
                                                              isempty(regexp(got_text{n}, '^BAD (lost|reconnect)', 'once')))
        problem = sprintf('text "%s" at %d, expected "%s"', got_text{n}, at(n), texts{n});
        break;
      end
    end
  end
  results(end + 1, :) = {'annotations and marks at their positions (from 1 in the file)', problem};
end

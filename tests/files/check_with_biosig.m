function failed = check_with_biosig(folder, cases)
% CHECK_WITH_BIOSIG  Open the files vx_save wrote with BioSig and compare them with the recordings.
%   FAILED = CHECK_WITH_BIOSIG(FOLDER, CASES) reads, for each name in the
%   cell array CASES, FOLDER/NAME.edf and FOLDER/NAME.bdf with BioSig's
%   mexSLOAD (libbiosig, from Debian's octave-biosig) and compares them with
%   the recording in FOLDER/NAME.mat and vx_save's INFO in NAME_info.mat,
%   as make_check_files writes them. What the files must hold follows from
%   the recording and the layout vx_save documents (see check_with_mne.py,
%   which checks the same with MNE-Python). Prints one PASS/FAIL line per
%   check, closes with "biosig: N passed, N failed" and returns N failed.
  passed = 0;
  failed = 0;
  for k = 1:numel(cases)
    stored = load(fullfile(folder, [cases{k} '.mat']));
    infos = load(fullfile(folder, [cases{k} '_info.mat']));
    for format = {'edf', 'bdf'}
      file = sprintf('%s.%s', cases{k}, format{1});
      try
        results = check_file(fullfile(folder, file), stored.recording, infos.(format{1}));
      catch err
        results = {'open with BioSig', err.message};
      end
      for r = 1:size(results, 1)
        if isempty(results{r, 2})
          passed = passed + 1;
          fprintf('PASS biosig %s: %s\n', file, results{r, 1});
        else
          failed = failed + 1;
          fprintf('FAIL biosig %s: %s\n    %s\n', file, results{r, 1}, results{r, 2});
        end
      end
    end
  end
  fprintf('biosig: %d passed, %d failed\n', passed, failed);
end

function results = check_file(path, rec, info)
  % Overflow detection off: the counter uses the full digital range, and a
  % modulo counter at its limits is a value, not an overflow.
  [signals, header] = mexSLOAD(path, 0, 'OVERFLOWDETECTION:OFF');
  rate = rec.rate;
  labels = rec.channels.labels;
  units = rec.channels.units;
  prefix = repmat({'MISC '}, 1, numel(labels));
  prefix(strcmp(rec.channels.kinds, 'EEG')) = {'EEG '};
  problems = {};
  if ~isequal(strtrim(header.Label(:)'), strcat(prefix, labels))
    problems{end + 1} = sprintf('labels %s', strjoin(header.Label(:)', ' '));
  end
  % BioSig keeps a unit as its code in BioSig's own unit table, so a unit
  % the table lacks (deg/s, none) reads back as '?': compare with what
  % BioSig makes of the recording's units.
  evalc('codes = physicalunits(units);');  % quiet: the table's loader warns about its own lines
  if ~isequal(header.PhysDimCode(:)', codes(:)') || ~isequal(strtrim(header.PhysDim(:)'), physicalunits(codes)')
    problems{end + 1} = sprintf('units %s', strjoin(header.PhysDim(:)', ' '));
  end
  if header.SampleRate ~= rate
    problems{end + 1} = sprintf('rate %g, expected %g', header.SampleRate, rate);
  end
  results = {'labels (with the EDF+ type prefix), units and rate', strjoin(problems, '; ')};

  start = round((header.T0 - datenum(1970, 1, 1)) * 86400 * 1000) / 1000;
  problem = '';
  if start ~= floor(rec.start_time)
    problem = sprintf('starts at %.3f s after the epoch, expected %d', start, floor(rec.start_time));
  end
  results(end + 1, :) = {'start date and time (UTC, whole second)', problem};

  % The stream's grid from sample 0: lost positions are physical 0, values
  % clipped to the signal's range, the counter stored modulo M.
  grid = zeros(size(rec.data, 1), rec.sample(end) + 1);
  grid(:, rec.sample + 1) = rec.data;
  counter = strcmp(rec.channels.kinds, 'counter');
  signal = ~counter;
  grid(signal, :) = min(max(grid(signal, :), repmat(info.physical_min(signal)', 1, size(grid, 2))), ...
                        repmat(info.physical_max(signal)', 1, size(grid, 2)));
  grid(counter, :) = mod(round(grid(counter, :)), info.counter_modulus);
  n = size(grid, 2);
  got = signals';
  problem = '';
  if size(got, 1) ~= numel(labels) || size(got, 2) < n || size(got, 2) >= n + info.samples_per_record
    problem = sprintf('%s values, expected %d channels of %d samples and less than a record', ...
                      mat2str(size(got)), numel(labels), n);
  elseif any(isnan(got(:)))
    problem = 'NaN among the values';
  else
    step = info.quantisation(:);
    err = max(abs(got(:, 1:n) - grid), [], 2) ./ step;
    tail = max(abs(got(:, n + 1:end)), [], 2) ./ step;
    % On the stated grid: the values are pmin + k * step for whole k.
    off_grid = max(abs(mod(bsxfun(@rdivide, bsxfun(@minus, got, info.physical_min(:)), step) + 0.5, 1) - 0.5), [], 2);
    [worst, c] = max(err);
    if worst > 0.5 + 1e-6
      problem = sprintf('%s off by %.3g steps of %.3g %s', labels{c}, worst, step(c), units{c});
    elseif ~isempty(tail) && max(tail) > 0.5 + 1e-6
      problem = 'the padding is not physical 0';
    elseif max(off_grid) > 1e-3
      [~, c] = max(off_grid);
      problem = sprintf('%s is not on its stated step', labels{c});
    end
  end
  results(end + 1, :) = {'samples within half a quantisation step, lost positions 0', problem};

  results(end + 1, :) = {'annotations (text, onset within a sample)', ...
                         compare_events(header.EVENT, expected_events(rec, size(got, 2), info), rate)};
end

function wanted = expected_events(rec, total, info)
  % {onset_s, duration_s or NaN, text} of every annotation, by onset.
  rate = rec.rate;
  wanted = [num2cell(rec.annotations.onset(:)), num2cell(NaN(numel(rec.annotations.onset), 1)), ...
            rec.annotations.text(:)];
  previous = [-1, rec.sample(1:end - 1)];
  for at = find(rec.sample - previous > 1)
    count = rec.sample(at) - previous(at) - 1;
    wanted(end + 1, :) = {(previous(at) + 1) / rate, count / rate, sprintf('BAD lost samples: %d (', count)};
  end
  wanted = [wanted; clipped_spans(rec, info)];
  n = rec.sample(end) + 1;
  if total > n
    wanted(end + 1, :) = {n / rate, (total - n) / rate, 'BAD end padding'};
  end
  % A recording from the headset carries each stream's clock fit, written as
  % a text at the start of its stream; its first words are compared.
  if isfield(rec, 'clock_fit')
    for k = 1:numel(rec.clock_fit)
      wanted(end + 1, :) = {rec.clock_fit(k).onset, NaN, 'EDGE clock fit: drift '};
    end
  end
  [~, order] = sort([wanted{:, 1}]);
  wanted = wanted(order, :);
end

function problem = compare_events(events, wanted, rate)
  problem = '';
  if ~isfield(events, 'POS') || numel(events.POS) ~= size(wanted, 1)
    problem = sprintf('%d events, expected %d', numel(events.POS), size(wanted, 1));
    return;
  end
  [onsets, order] = sort((events.POS(:)' - 1) / rate);
  durations = events.DUR(order)' / rate;
  texts = events.CodeDesc(events.TYP(order));
  for k = 1:size(wanted, 1)
    text = wanted{k, 3};
    if strncmp(text, 'BAD lost samples', 16) || strncmp(text, 'EDGE clock fit: ', 16)
      same = strncmp(texts{k}, text, numel(text));
    else
      same = strcmp(texts{k}, text);
    end
    if ~same
      problem = sprintf('text "%s", expected "%s"', texts{k}, text);
    elseif abs(onsets(k) - wanted{k, 1}) >= 1 / rate
      problem = sprintf('"%s" at %.6f s, expected %.6f s', text, onsets(k), wanted{k, 1});
    elseif ~isnan(wanted{k, 2}) && abs(durations(k) - wanted{k, 2}) >= 1 / rate
      problem = sprintf('"%s" lasts %.6f s, expected %.6f s', text, durations(k), wanted{k, 2});
    end
    if ~isempty(problem)
      return;
    end
  end
end

function spans = clipped_spans(rec, info)
  % {onset_s, duration_s, "BAD clipped: LABELS"} of the values beyond their
  % signal's range, spans at most a second apart joined.
  signal = ~strcmp(rec.channels.kinds, 'counter');
  low = repmat(info.physical_min(:), 1, numel(rec.sample));
  high = repmat(info.physical_max(:), 1, numel(rec.sample));
  beyond = (rec.data < low | rec.data > high) & repmat(signal(:), 1, numel(rec.sample));
  spans = cell(0, 3);
  first = NaN;
  for column = find(any(beyond, 1))
    position = rec.sample(column);
    if ~isnan(first) && position - last <= max(1, round(rec.rate))
      last = position;
      rows = rows | beyond(:, column)';
      continue;
    end
    if ~isnan(first)
      spans(end + 1, :) = span(first, last, rows, rec);
    end
    [first, last, rows] = deal(position, position, beyond(:, column)');
  end
  if ~isnan(first)
    spans(end + 1, :) = span(first, last, rows, rec);
  end
end

function row = span(first, last, rows, rec)
  row = {first / rec.rate, (last - first + 1) / rec.rate, ['BAD clipped: ' strjoin(rec.channels.labels(rows), ' ')]};
end

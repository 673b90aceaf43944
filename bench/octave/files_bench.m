function fig = files_bench(varargin)
% FILES_BENCH  vx_save and vx_load per file format against a limit each, at three lengths.
%   FIG = FILES_BENCH() saves and loads a recording of the widest device's
%   layout (39 channels, 1000 Hz) of 10 s, 10 min and 30 min in EDF+,
%   BDF+, BrainVision and EEGLAB .set, and beside each measures its limit
%   on the same recording in the same round:
%
%     format        limit
%     EDF+, BDF+    EDFlib (Debian's libedf), built here from
%                   edflib_bench.c: its reader of the file vx_save wrote
%                   (every signal whole, physical values) and its writer
%                   of the same samples
%     BrainVision   MNE-Python (/usr/bin/python3, files_bench_mne.py):
%                   read_raw_brainvision with preload of the file vx_save
%                   wrote, and the writer MNE's export uses (numpy's
%                   tofile of the float32 data, the two texts)
%     .set          vx_save's and vx_load's EDF+ times of the same round
%
%   Every round runs every length and format in turn (the formats' order
%   rotated from round to round), so a slower moment of a shared machine
%   falls on all of them alike; the recording loaded before is freed
%   outside the time taken. Each figure is the median of the rounds, with
%   the smallest and largest ratio to its limit, and the growth from 10
%   min to 30 min (3.0 for a cost linear in the samples).
%
%   FIG = FILES_BENCH(NAME, VALUE, ...) with
%     'Seconds'  the lengths ([10 600 1800])
%     'Rounds'   rounds (3)
%     'Short'    true: 2 s and 6 s, one round, to show the script runs
%                (false)
%     'Quiet'    true: print nothing (false)
%     'Toolbox'  the toolbox folder measured (this tree's; another tree's
%                gives the figures before a change)
%
%   FIG fields: seconds, formats, save_s, load_s, save_limit_s,
%   load_limit_s (formats-by-lengths-by-rounds), save_ratio, load_ratio
%   (formats-by-lengths, medians of the rounds' ratios), save_spread,
%   load_spread (formats-by-lengths-by-2: the smallest and largest ratio),
%   save_growth, load_growth (formats-by-1: the median time at the last
%   length over that at the one before), measured (true when every figure
%   is).
%
%   Example (the figures of bench/README.md):
%     fig = files_bench();
  here = fileparts(mfilename('fullpath'));
  opts = struct('seconds', [10 600 1800], 'rounds', 3, 'short', false, 'quiet', false, ...
                'toolbox', fullfile(here, '..', '..', 'toolbox'));
  for k = 1:2:numel(varargin)
    name = lower(varargin{k});
    if ~isfield(opts, name) || k == numel(varargin)
      error('vexora:bench:invalidArgument', ['files_bench: options are ''Seconds'', ''Rounds'', ''Short'', ' ...
            '''Quiet'' and ''Toolbox'', with values.']);
    end
    opts.(name) = varargin{k + 1};
  end
  if opts.short
    opts.seconds = [2 6];
    opts.rounds = 1;
  end
  addpath(opts.toolbox);
  addpath(fullfile(here, '..', '..', 'tests', 'files'));   % synthetic_recording
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove(folder));
  edflib = fullfile(folder, 'edflib_bench');
  [status, output] = system(sprintf('cc -O2 -o "%s" "%s" -ledf', edflib, fullfile(here, 'edflib_bench.c')));
  if status ~= 0
    error('vexora:bench:notBuilt', 'Cannot build edflib_bench.c against libedf: %s', output);
  end
  mne = fullfile(here, 'files_bench_mne.py');

  formats = {'edf', 'bdf', 'vhdr', 'set'};
  lengths = numel(opts.seconds);
  shape = [numel(formats), lengths, opts.rounds];
  fig = struct('seconds', opts.seconds, 'formats', {formats}, 'save_s', NaN(shape), 'load_s', NaN(shape), ...
               'save_limit_s', NaN(shape), 'load_limit_s', NaN(shape));
  for n = 1:lengths
    rec = synthetic_recording(opts.seconds(n), 1000, [], zeros(0, 2), {1.5, 'stimulus'});
    for r = 0:opts.rounds
      % round 0 is not counted: the files made, the functions loaded
      order = circshift(1:numel(formats), [0, -r]);
      for f = order
        file = fullfile(folder, sprintf('bench%d.%s', n, formats{f}));
        [save_s, load_s] = timed(rec, file);
        switch formats{f}
          case {'edf', 'bdf'}
            limits = external(sprintf('"%s" "%s" "%s"', edflib, file, fullfile(folder, ['edflib.' formats{f}])));
          case 'vhdr'
            limits = external(sprintf('/usr/bin/python3 -B "%s" "%s" "%s"', mne, file, fullfile(folder, 'mne.vhdr')));
          otherwise
            limits = [NaN NaN];
        end
        if r > 0
          fig.save_s(f, n, r) = save_s;
          fig.load_s(f, n, r) = load_s;
          fig.load_limit_s(f, n, r) = limits(1);
          fig.save_limit_s(f, n, r) = limits(2);
        end
      end
      if r > 0
        % .set against the EDF+ save and load of the same round
        fig.save_limit_s(4, n, r) = fig.save_s(1, n, r);
        fig.load_limit_s(4, n, r) = fig.load_s(1, n, r);
      end
    end
    clear rec;
  end
  save_ratios = fig.save_s ./ fig.save_limit_s;
  load_ratios = fig.load_s ./ fig.load_limit_s;
  fig.save_ratio = median(save_ratios, 3);
  fig.load_ratio = median(load_ratios, 3);
  fig.save_spread = cat(3, min(save_ratios, [], 3), max(save_ratios, [], 3));
  fig.load_spread = cat(3, min(load_ratios, [], 3), max(load_ratios, [], 3));
  fig.save_growth = NaN(numel(formats), 1);
  fig.load_growth = NaN(numel(formats), 1);
  if lengths > 1
    fig.save_growth = median(fig.save_s(:, end, :), 3) ./ median(fig.save_s(:, end - 1, :), 3);
    fig.load_growth = median(fig.load_s(:, end, :), 3) ./ median(fig.load_s(:, end - 1, :), 3);
  end
  fig.measured = all(isfinite([fig.save_ratio(:); fig.load_ratio(:)]));
  if ~opts.quiet
    report(fig);
  end
end

function [save_s, load_s] = timed(rec, file)
  began = tic;
  vx_save(rec, file, 'Overwrite', true);
  save_s = toc(began);
  began = tic;
  back = vx_load(file);
  load_s = toc(began);
  clear back;   % freed outside the time taken
end

function limits = external(command)
  % The "read_s write_s" a limit's program prints.
  [status, output] = system(command);
  limits = sscanf(output, '%f %f')';
  if status ~= 0 || numel(limits) ~= 2
    error('vexora:bench:failed', 'The limit''s program failed (%s): %s', command, output);
  end
end

function report(fig)
  names = struct('edf', 'EDF+', 'bdf', 'BDF+', 'vhdr', 'BrainVision', 'set', 'EEGLAB .set');
  limits = struct('edf', 'EDFlib', 'bdf', 'EDFlib', 'vhdr', 'MNE', 'set', 'vx_* EDF+');
  fprintf('%-12s %-6s %8s %-13s %8s %8s %-20s\n', 'format', 'step', 'length', 'limit', 'median', 'limit', ...
          'ratio (min..max)');
  steps = {'save', 'load'};
  for f = 1:numel(fig.formats)
    for s = 1:2
      times = fig.([steps{s} '_s']);
      limit = fig.([steps{s} '_limit_s']);
      ratio = fig.([steps{s} '_ratio']);
      spread = fig.([steps{s} '_spread']);
      for n = 1:numel(fig.seconds)
        fprintf('%-12s %-6s %7gs %-13s %7.3fs %7.3fs %5.2fx (%.2f..%.2f)\n', names.(fig.formats{f}), steps{s}, ...
                fig.seconds(n), limits.(fig.formats{f}), median(times(f, n, :)), median(limit(f, n, :)), ...
                ratio(f, n), spread(f, n, 1), spread(f, n, 2));
      end
      growth = fig.([steps{s} '_growth']);
      fprintf('%-12s %-6s growth from %gs to %gs: %.2f (%.2f for a linear cost)\n', names.(fig.formats{f}), ...
              steps{s}, fig.seconds(max(1, end - 1)), fig.seconds(end), growth(f), ...
              fig.seconds(end) / fig.seconds(max(1, end - 1)));
    end
  end
end

function remove(folder)
  confirm_recursive_rmdir(false);
  rmdir(folder, 's');
end

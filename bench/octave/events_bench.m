function fig = events_bench(varargin)
% EVENTS_BENCH  What many events add to vx_save and vx_load, per file format.
%   FIG = EVENTS_BENCH() saves and loads a recording of the widest device's
%   layout (39 channels, 250 Hz, 60 s) with 0, 10000 and 100000 annotations
%   (short texts, spread over the recording) in every format vx_save
%   writes (EDF+, BDF+, BrainVision, EEGLAB .set, MAT-file), the best of
%   'Repeats' runs each, and reports per format what the events add to the
%   save and to the load (the time with N events less the time with none),
%   the growth of that from 10000 to 100000 events (10 for a cost linear
%   in their number) and whether every event came back. Each format's
%   counts are saved and loaded once before any is timed (the files made,
%   the memory taken), then in turn in every run, so a slower moment of a
%   shared machine falls on all of them alike; the recording of each count
%   is made once and used by every run, and the one loaded before is
%   cleared outside the time taken.
%
%   FIG = EVENTS_BENCH(NAME, VALUE, ...) with
%     'Counts'   the event counts beside 0 ([10000 100000])
%     'Repeats'  runs of each measurement, the best kept (2)
%     'Quiet'    true: print nothing (false)
%
%   FIG fields: formats (1-by-F cell), counts, save_s and load_s (F-by-(1 +
%   counts): seconds with 0 and each count of events), added_save_s and
%   added_load_s (F-by-counts), growth_save and growth_load (F-by-1, the
%   last count's added time over the first's), complete (F-by-counts:
%   every event back, in order), measured (true when every figure is).
%
%   Example (the figures of bench/README.md):
%     fig = events_bench();
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(fullfile(here, '..', '..', 'tests', 'files'));   % synthetic_recording
  opts = struct('Counts', [10000 100000], 'Repeats', 2, 'Quiet', false);
  for k = 1:2:numel(varargin)
    opts.(varargin{k}) = varargin{k + 1};
  end
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove(folder));
  base = synthetic_recording(60, 250, [], zeros(0, 2), cell(0, 2));
  formats = {'edf', 'bdf', 'vhdr', 'set', 'mat'};
  counts = [0, opts.Counts];
  fig = struct('formats', {formats}, 'counts', opts.Counts, 'save_s', NaN(5, numel(counts)), ...
               'load_s', NaN(5, numel(counts)), 'complete', false(5, numel(opts.Counts)));
  recs = cell(1, numel(counts));
  for c = 1:numel(counts)
    recs{c} = with_events(base, counts(c));
  end
  for f = 1:numel(formats)
    files = arrayfun(@(n) fullfile(folder, sprintf('events%d.%s', n, formats{f})), counts, 'UniformOutput', false);
    [fig.save_s(f, :), fig.load_s(f, :), backs] = timed(recs, files, opts.Repeats);
    for c = 2:numel(counts)
      fig.complete(f, c - 1) = isequal(backs{c}.annotations.text, recs{c}.annotations.text);
    end
  end
  fig.added_save_s = fig.save_s(:, 2:end) - fig.save_s(:, 1);
  fig.added_load_s = fig.load_s(:, 2:end) - fig.load_s(:, 1);
  fig.growth_save = fig.added_save_s(:, end) ./ fig.added_save_s(:, 1);
  fig.growth_load = fig.added_load_s(:, end) ./ fig.added_load_s(:, 1);
  fig.measured = all(isfinite([fig.save_s(:); fig.load_s(:)])) && all(fig.complete(:));
  if ~opts.Quiet
    fprintf('%-6s %s\n', 'format', sprintf('| save +%d | load +%d ', [opts.Counts; opts.Counts]));
    for f = 1:numel(formats)
      fprintf('%-6s %s| growth save %.1f, load %.1f\n', formats{f}, ...
              sprintf('| %8.2f s | %8.2f s ', [fig.added_save_s(f, :); fig.added_load_s(f, :)]), ...
              fig.growth_save(f), fig.growth_load(f));
    end
  end
end

function rec = with_events(rec, n)
  onsets = 60 * (1:n) / (n + 1);
  rec.annotations = struct('onset', onsets, 'sample', round(onsets * rec.rate), ...
                           'text', {arrayfun(@(k) sprintf('stimulus %d', k), 1:n, 'UniformOutput', false)});
end

function [save_s, load_s, backs] = timed(recs, files, repeats)
  % The best of REPEATS runs of each recording's save and load, after one
  % run of each that is not timed; each count has a file of its own, so a
  % save replaces a file of its own size.
  count = numel(recs);
  save_s = Inf(1, count);
  load_s = Inf(1, count);
  backs = cell(1, count);
  for r = 0:repeats
    for c = 1:count
      backs{c} = [];   % freeing what was loaded before is not the load's cost
      began = tic;
      vx_save(recs{c}, files{c}, 'Overwrite', true);
      took = toc(began);
      began = tic;
      back = vx_load(files{c});
      taken = toc(began);
      backs{c} = back;
      clear back;
      if r > 0
        save_s(c) = min(save_s(c), took);
        load_s(c) = min(load_s(c), taken);
      end
    end
  end
end

function remove(folder)
  confirm_recursive_rmdir(false);
  rmdir(folder, 's');
end

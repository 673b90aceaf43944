function fig = events_bench(varargin)
% EVENTS_BENCH  What many events add to vx_save and vx_load, per file format.
%   FIG = EVENTS_BENCH() saves and loads a recording of the widest device's
%   layout (39 channels, 250 Hz, 60 s) with 0, 10000 and 100000 annotations
%   (short texts, spread over the recording) in every format vx_save
%   writes (EDF+, BDF+, BrainVision, EEGLAB .set, MAT-file), the best of
%   'Repeats' runs each, and reports per format what the events add to the
%   save and to the load (the time with N events less the time with none),
%   the growth of that from 10000 to 100000 events (10 for a cost linear
%   in their number) and whether every event came back.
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
  for c = 1:numel(counts)
    rec = with_events(base, counts(c));
    for f = 1:numel(formats)
      file = fullfile(folder, ['events.' formats{f}]);
      [fig.save_s(f, c), fig.load_s(f, c), back] = timed(rec, file, opts.Repeats);
      if c > 1
        fig.complete(f, c - 1) = isequal(back.annotations.text, rec.annotations.text);
      end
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

function [save_s, load_s, back] = timed(rec, file, repeats)
  save_s = Inf;
  load_s = Inf;
  for r = 1:repeats
    began = tic;
    vx_save(rec, file);
    save_s = min(save_s, toc(began));
    began = tic;
    back = vx_load(file);
    load_s = min(load_s, toc(began));
  end
end

function remove(folder)
  confirm_recursive_rmdir(false);
  rmdir(folder, 's');
end

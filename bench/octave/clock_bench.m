function fig = clock_bench(mex_dir, varargin)
% CLOCK_BENCH  Where events land against the truth, over a long hard link.
%   FIG = CLOCK_BENCH(MEX_DIR) adds MEX_DIR (where vx_core_mex and vx_sim
%   are built) and the toolbox to the path, sets the simulated headset's
%   link hard (100 ppm of drift, 10 ms of jitter, bunches of 4 packets, a
%   50 ms stall every 3 s), records from LYX at 1000 Hz into a BDF+ file
%   for SECONDS and stamps an event with vx_clock every 100 ms, handed over
%   with vx_annotate(TEXT, 'At', T). It then compares, for the events after
%   the warm-up, the true host time of the sample each event was placed on
%   (the simulated headset's truth) with its stamp:
%     fit       the recording's placements, by the gateway's clock fit
%     arrival   the same events placed by the origin the earliest packet
%               arrival allows, without drift (the recording's start_time)
%
%   FIG = CLOCK_BENCH(MEX_DIR, NAME, VALUE, ...) with
%     'Seconds'  length of the recording (600)
%     'WarmUp'   seconds after the stream's first sample before events
%                count (5)
%     'Quiet'    true: print nothing (false)
%
%   FIG fields: events, fit_p50_ms, fit_p99_ms, fit_max_ms, fit_median_ms
%   (the signed median: the fixed lateness no arrival shows),
%   arrival_p50_ms, arrival_p99_ms, arrival_max_ms, drift_ppm (set 100),
%   residual_ms, well_placed (share of events).
%
%   Example (the figures of bench/README.md):
%     fig = clock_bench('build/octave/lib');
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  opts = struct('Seconds', 600, 'WarmUp', 5, 'Quiet', false);
  for k = 1:2:numel(varargin)
    opts.(varargin{k}) = varargin{k + 1};
  end
  vx_core_mex('close');
  vx_sim('reset');
  vx_sim('set', 'clock_drift_ppm', 100);
  vx_sim('set', 'jitter_ms', 10);
  vx_sim('set', 'bunch_packets', 4);
  vx_sim('set', 'stall_ms', 50);
  vx_sim('set', 'stall_every_s', 3);
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  file = [tempname() '.bdf'];
  stamp();
  rec = vx_record(opts.Seconds, 'Progress', ~opts.Quiet, 'File', file, 'OnBlock', @stamp);
  stamped = stamp();
  delete(file);
  [clock_time, order] = sort(stamped.clock);
  unix_time = stamped.unix(order);
  counted = clock_time - vx_sim('sample_clock', 0) >= opts.WarmUp;
  fit_error = vx_sim('sample_clock', rec.annotations.onset * 1000) - clock_time;
  arrival_error = vx_sim('sample_time', (unix_time - rec.start_time) * 1000) - unix_time;
  fit_error = fit_error(counted);
  arrival_error = arrival_error(counted);
  fit = rec.clock_fit(end);
  fig = struct('events', sum(counted), 'fit_p50_ms', quantile_ms(fit_error, 0.5), ...
               'fit_p99_ms', quantile_ms(fit_error, 0.99), 'fit_max_ms', 1e3 * max(abs(fit_error)), ...
               'fit_median_ms', 1e3 * median(fit_error), 'arrival_p50_ms', quantile_ms(arrival_error, 0.5), ...
               'arrival_p99_ms', quantile_ms(arrival_error, 0.99), 'arrival_max_ms', 1e3 * max(abs(arrival_error)), ...
               'drift_ppm', fit.drift_ppm, 'residual_ms', 1e3 * fit.residual_s, ...
               'well_placed', mean(rec.annotations.well_placed));
  vx_close();
  if ~opts.Quiet
    fprintf(['\n%d events after %g s over %g s: |error| p50 / p99 / max\n' ...
             '  clock fit       %.3f / %.3f / %.3f ms (signed median %+.3f ms)\n' ...
             '  earliest arrival %.3f / %.3f / %.3f ms\n' ...
             'drift %.2f ppm (set 100), residual %.3f ms, well placed %.1f %%\n'], ...
            fig.events, opts.WarmUp, opts.Seconds, fig.fit_p50_ms, fig.fit_p99_ms, fig.fit_max_ms, ...
            fig.fit_median_ms, fig.arrival_p50_ms, fig.arrival_p99_ms, fig.arrival_max_ms, fig.drift_ppm, ...
            fig.residual_ms, 100 * fig.well_placed);
  end
end

function q = quantile_ms(x, p)
  x = sort(abs(x));
  q = 1e3 * x(max(1, ceil(p * numel(x))));
end

function answer = stamp(block, elapsed) %#ok<INUSL>
  % The recording's 'OnBlock' function: an event every 100 ms, stamped on
  % the host's clock and the system clock at once. Called with no input it
  % returns the stamps and starts again.
  persistent stamps unix_times next
  answer = [];
  if nargin == 0
    answer = struct('clock', stamps, 'unix', unix_times);
    stamps = [];
    unix_times = [];
    next = [];
    return;
  end
  if isempty(next)
    next = 0;
  end
  while elapsed >= next
    now = vx_core_mex('clock');
    stamps(end + 1) = now.clock_s; %#ok<AGROW>
    unix_times(end + 1) = now.unix_s; %#ok<AGROW>
    vx_annotate(sprintf('e%05d', numel(stamps)), 'At', now.clock_s);
    next = next + 0.1;
  end
end

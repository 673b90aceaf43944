function fig = disk_lag_bench(mex_dir, varargin)
% DISK_LAG_BENCH  How old the newest sample on disk is while vx_record writes, at any instant.
%   FIG = DISK_LAG_BENCH(MEX_DIR) adds MEX_DIR (where vx_core_mex and vx_sim
%   are built) and the toolbox to the path and records, for each case, the
%   simulated headset into a file with vx_record (its realistic link:
%   drift, latency, jitter, bunches, stalls) while another process
%   (disk_lag_poll.py) reads the file every 2 ms as a reader opening it at
%   that instant would: the header's record count and the sample counter's
%   newest value in the records it counts. Each poll's age is the time from
%   the moment the headset took the sample after that newest one (the
%   simulated headset's truth, vx_sim('sample_time')) to the poll: how much
%   a kill at that instant loses. Before the first record is counted, the
%   age runs from the first sample. Cases: TERN at 250 Hz (EDF+), LYX at
%   1000 Hz and at 16000 Hz (BDF+).
%
%   FIG = DISK_LAG_BENCH(MEX_DIR, 'Seconds', S) records S seconds a case
%   (default 30); 'Quiet', true prints nothing.
%
%   FIG: one row a case: device, rate, format, record_s (the file's record
%   duration), polls, p50_s, p99_s, max_s (the ages), first_s (from the
%   first sample until the first record was counted).
%
%   Example (the figures of bench/README.md):
%     fig = disk_lag_bench('build/octave/lib');
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  opts = struct('Seconds', 30, 'Quiet', false);
  for k = 1:2:numel(varargin)
    opts.(varargin{k}) = varargin{k + 1};
  end
  cases = {'TERN-3F1A', 250, 'edf'; 'LYX-91E4', 1000, 'bdf'; 'LYX-91E4', 16000, 'bdf'};
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() rmdir(folder, 's'));
  fig = struct('device', {}, 'rate', {}, 'format', {}, 'record_s', {}, 'polls', {}, 'p50_s', {}, ...
               'p99_s', {}, 'max_s', {}, 'first_s', {});
  for c = 1:size(cases, 1)
    [device, rate, format] = cases{c, :};
    vx_core_mex('close');
    vx_sim('reset');
    vx_connect(device);
    vx_set_sample_rate(rate);
    file = fullfile(folder, sprintf('lag%d.%s', c, format));
    log = [file '.polls'];
    stop = [file '.stop'];
    system(sprintf('/usr/bin/python3 %s %s %s %s &', fullfile(here, 'disk_lag_poll.py'), file, log, stop));
    rec = vx_record(opts.Seconds, 'File', file, 'Progress', false);
    fclose(fopen(stop, 'w'));
    pause(0.2);   % the poller's last lines
    polls = load(log);
    % The stream's own positions: the counter from its first sample, unwrapped by
    % the format's modulus, and the truth of when the headset took each.
    modulus = 2 ^ (16 + 8 * strcmp(format, 'bdf'));
    first = vx_sim('sample_time', 0);
    counted = polls(:, 2) >= 0;
    newest = polls(:, 2);
    newest(counted) = unwrap_counter(newest(counted), modulus);
    taken = NaN(size(newest));
    taken(counted) = vx_sim('sample_time', newest(counted) + 1);
    taken(~counted) = first;
    % Only the recording's own span: from its first sample to its end.
    during = polls(:, 1) >= first & polls(:, 1) <= first + rec.duration;
    age = polls(during, 1) - taken(during);
    first_record = polls(find(counted & polls(:, 1) >= first, 1), 1) - first;
    fig(end + 1) = struct('device', device, 'rate', rate, 'format', upper(format), ...
                          'record_s', rec.file_info.record_duration, 'polls', numel(age), ...
                          'p50_s', quantile_of(age, 0.5), 'p99_s', quantile_of(age, 0.99), 'max_s', max(age), ...
                          'first_s', first_record); %#ok<AGROW>
    vx_core_mex('close');
  end
  if ~opts.Quiet
    fprintf('%-10s %6s %4s %8s %6s %7s %7s %7s %8s\n', 'device', 'Hz', 'fmt', 'record', 'polls', 'p50', 'p99', ...
            'max', 'first');
    for c = 1:numel(fig)
      f = fig(c);
      fprintf('%-10s %6d %4s %7.3fs %6d %6.3fs %6.3fs %6.3fs %7.3fs\n', f.device, f.rate, f.format, ...
              f.record_s, f.polls, f.p50_s, f.p99_s, f.max_s, f.first_s);
    end
  end
end

function n = unwrap_counter(values, modulus)
  % A counter read modulo MODULUS, never falling: add the wraps.
  n = values(:);
  wraps = cumsum([0; diff(n) < -modulus / 2]);
  n = n + wraps * modulus;
end

function q = quantile_of(x, p)
  x = sort(x(:));
  q = x(max(1, ceil(p * numel(x))));
end

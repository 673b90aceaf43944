function fig = marker_burst_bench(mex_dir, sender, liblsl, varargin)
% MARKER_BURST_BENCH  The recorder's cost with a stimulus program's burst of markers.
%   FIG = MARKER_BURST_BENCH(MEX_DIR, SENDER, LIBLSL) adds MEX_DIR (where
%   vx_core_mex and vx_sim are built) and the toolbox to the path, connects
%   to the simulated LYX headset at 1000 Hz and records SECONDS into a BDF+
%   file twice: once alone, and once subscribed ('Markers') to the program
%   SENDER (tests/lsl/lsl_marker_sender, built by the LSL tier) sending
%   COUNT markers in bursts of 100 every 50 ms, with liblsl at LIBLSL. Each
%   run gives the process's CPU seconds per second of recording (cputime
%   over wall time: the recorder, the gateway's threads and the simulated
%   SDK's stream thread; the sender is another process), how long after
%   its end vx_record returned, the samples kept, the markers received and
%   lost, the file's length and the events it holds (with its sidecar).
%   Run it where LSL's traffic stays on the loopback interface (LSLAPICFG
%   at the vendor's lsl_api.cfg, inside `unshare -rn`; see bench/README.md).
%
%   FIG = MARKER_BURST_BENCH(..., NAME, VALUE) with 'Seconds' (60), 'Count'
%   (100000), 'Quiet' (false).
%
%   FIG fields: quiet and burst, each with cpu, late_s, samples, markers,
%   lost, file_s and file_events.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  opts = struct('Seconds', 60, 'Count', 100000, 'Quiet', false);
  for k = 1:2:numel(varargin)
    opts.(varargin{k}) = varargin{k + 1};
  end
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() rmdir(folder, 's'));
  vx_connect('LYX-91E4');
  vx_set_sample_rate(1000);
  fig = struct();
  fig.quiet = run_once(fullfile(folder, 'quiet.bdf'), opts.Seconds, {});
  prefix = fullfile(folder, 'sender');
  system(sprintf('''%s'' BenchStimuli %d 0.05 100 ''%s'' > ''%s.log'' 2>&1 &', sender, opts.Count, prefix, prefix));
  fig.burst = run_once(fullfile(folder, 'burst.bdf'), opts.Seconds, ...
                       {'Markers', {'Name', 'BenchStimuli', 'Timeout', 30, 'Library', liblsl}});
  vx_close();
  if ~opts.Quiet
    fprintf('%-8s %10s %8s %8s %9s %6s %8s %12s\n', 'run', 'cpu (s/s)', 'late s', 'samples', 'markers', 'lost', 'file s', 'file events');
    names = {'quiet', 'burst'};
    for k = 1:2
      r = fig.(names{k});
      fprintf('%-8s %10.3f %8.2f %8d %9d %6d %8.2f %12d\n', names{k}, r.cpu, r.late_s, r.samples, r.markers, r.lost, ...
              r.file_s, r.file_events);
    end
  end
end

function r = run_once(file, seconds, args)
  c0 = cputime();
  t0 = tic;
  rec = vx_record(seconds, 'Progress', false, 'File', file, args{:});
  wall = toc(t0);
  returned = vx_core_mex('clock');
  r = struct('cpu', (cputime() - c0) / wall, 'late_s', returned.unix_s - rec.start_time - seconds, ...
             'samples', rec.samples, 'markers', rec.lsl_markers, 'lost', rec.lsl_markers_lost);
  back = vx_load(file);
  r.file_s = back.duration;
  r.file_events = numel(back.annotations.text);
end

function [report, fig] = vx_rehearse(script, varargin)
%VX_REHEARSE  Rehearse an experiment: your script against the simulated headset, with faults.
%   REPORT = VX_REHEARSE(SCRIPT) runs the script file SCRIPT, unchanged (the
%   one you will run with the real headset), in a fresh child process of
%   this host (octave-cli in Octave; matlab -batch in MATLAB) with the
%   simulated headset's MEX files first on its path, and reports what it
%   did with the headset, what each fault cost, how well its events were
%   timed, how much headroom its loop had and what the signal check made
%   of the scheduled contact changes. VX_REHEARSE({FUNCTION, ARG1, ...})
%   runs FUNCTION(ARG1, ...) instead. The script runs in a folder of its
%   own ('Folder'), where its files land. The simulated headset writes its
%   truth (each stream's sample times, every SDK call, each fault's effect)
%   and the toolbox its reads and events to files there as they happen, so
%   a child stopped at its bound still leaves all of it.
%   [REPORT, FIG] = VX_REHEARSE(...) also returns the timeline's figure,
%   left open (otherwise it is closed once its PNG is written).
%
%   Options (name-value pairs, names in any letter case):
%     'Device'      the simulated device the script finds first in range
%                   (a name or MAC address; default: the first of the
%                   roster, TERN-3F1A)
%     'SampleRate'  the rate every connect starts at, for a script that
%                   sets none (default: the device's 250 Hz)
%     'Seed'        the simulated signal's and link's seed (default 1)
%     'Timing'      the simulated link's timing as a cell of name-value
%                   pairs of vx_sim's properties realistic_timing,
%                   clock_drift_ppm, latency_ms, jitter_ms, stall_ms,
%                   stall_every_s, bunch_packets (default {}: the realistic
%                   defaults of drift, latency, jitter, bunches and stalls)
%     'Faults'      rows {TIME_S, WHAT, ...}, TIME_S seconds after the
%                   script's first stream began (an N-by-M cell with
%                   shorter rows padded with [], or a cell of row cells):
%                     {T, 'link_lost'}          the link drops, never back
%                     {T, 'link_lost', BACK_S}  ... and is back after BACK_S
%                     {T, 'stall', S}           the radio holds packets S s
%                     {T, 'bunch', N, S}        N packets at a time for S s
%                     {T, 'battery', LEVEL}     the battery falls to LEVEL %
%                     {T, 'contact', E, STATE}  electrode E (a number from 1
%                                               or a site, 'O1') becomes
%                                               'good', 'poor', 'off', 'flat'
%                     {T, 'power_off'}          the device switches off
%     'TimeLimit'   seconds the child may run (default 120); then it is
%                   interrupted (Ctrl-C: a recording closes its file) and,
%                   10 s later, killed
%     'Folder'      where the script runs and the rehearsal's files go
%                   (default: a new temporary folder)
%     'Figure'      the PNG of the timeline (default: rehearsal.png in the
%                   folder; '' for none)
%     'Print'       true (default) prints the summary
%     'MexDir'      the folder of the MEX files built against the simulated
%                   SDK (default: the folder of the vx_core_mex in use,
%                   which needs vx_sim beside it)
%
%   REPORT fields:
%     script, folder, device, outcome ('finished', 'error', 'interrupted'
%                  at the bound, 'killed'), error (identifier, message),
%                  warnings (the script's, as printed), output (the
%                  child's printed text), run_s (the child's seconds)
%     headset      connects, disconnects, starts, stops, reconnects (starts
%                  after the first), calls (each SDK function and how often
%                  the simulated SDK saw it), recordings (the EDF+/BDF+
%                  files written), files (every file the script wrote)
%     faults       one entry per row: time_s, what, detail, applied_s (when
%                  it really took effect), sample, samples_lost (by the
%                  truth: the samples the headset took that never reached
%                  the host, and those it could not take while away),
%                  samples_unmarked (of those, what no file marks),
%                  gap_s, marked (a file marks the gap), went_on (a stream
%                  began after it), script_saw (the errors and warnings the
%                  script met), survived, kept_s (what the files hold)
%     events       count, texts, stamped_s (the host time the script
%                  stamped, s since the first stream began; NaN for an
%                  event put on a sample), on_sample (true for those: their
%                  sample is their truth), true_sample, placed_sample,
%                  error_s (placed - true), p50_s, p99_s, max_s (of the
%                  errors' sizes), poorly_placed (indices of errors over 1
%                  ms), file (the recording the placements come from)
%     loop         longest_read_gap_s and longest_read_gap_at_s, reads,
%                  high_water_chunks (the fullest the chunk buffer came,
%                  buffer_high_water), first_drop (at_s, sample, samples,
%                  cause; [] when nothing was dropped)
%     signal       one entry per contact row: electrode, label, state,
%                  applied_s, verdict, reason, flagged, flagged_at_s
%     streams      the truth of each stream: origin_s, end_s, rate_hz,
%                  host_rate_hz, samples_delivered
%     figure       the PNG written ('' for none)
%     summary      the summary as printed
%   Times are seconds since the script's first stream began (the faults'
%   clock), on the host's steady clock.
%
%   In MATLAB the child is started as "matlab -batch" (documented, not
%   tested here); the bound needs the timeout program (Linux, macOS with
%   coreutils), without which the child runs to its end.
%
%   Example:
%     % a script of the lab's own: four seconds into rest.bdf
%     fid = fopen('rest_script.m', 'w');
%     fprintf(fid, 'vx_connect();\nvx_record(4, ''File'', ''rest.bdf'', ''Progress'', false);\nvx_close();\n');
%     fclose(fid);
%     r = vx_rehearse('rest_script.m', 'Faults', {{1.5, 'link_lost', 1}}, 'Print', false);
%     r.faults(1).samples_lost      % by the truth; r.faults(1).marked: in the file
%
%   See also VX_RECORD, VX_READ, VX_ANNOTATE, VX_SIGNAL_QUALITY.
  if isstruct(script) && isfield(script, 'rehearse_child')
    rehearse_child(script.rehearse_child);   % the child's own entry
    return;
  end
  o = rehearse_options(script, varargin);
  mex_dir = o.MexDir;
  if isempty(mex_dir)
    mex_dir = fileparts(which('vx_core_mex'));
  end
  if ~exist(fullfile(mex_dir, ['vx_sim.' mexext()]), 'file')
    error('vexora:rehearse:noSimulator', ['vx_rehearse: no vx_sim MEX file in %s; a rehearsal needs the MEX ' ...
          'files built against the simulated SDK (vx_build, docs/building.md): give their folder as ''MexDir''.'], ...
          mex_dir);
  end
  if ~exist(o.Folder, 'dir')
    mkdir(o.Folder);
  end
  run = rehearse_launch(o, file_absolute(mex_dir), fileparts(mfilename('fullpath')));
  report = rehearse_report(o, run);
  fig = [];
  if ~isempty(o.Figure) || nargout > 1
    fig = rehearse_figure(report);
    if ~isempty(o.Figure)
      print(fig, o.Figure, plot_png_device(), '-r100');
      report.figure = o.Figure;
    end
    if nargout < 2
      close(fig);
      fig = [];
    end
  end
  report.summary = rehearse_text(report);
  if o.Print
    fprintf('%s', report.summary);
  end
end

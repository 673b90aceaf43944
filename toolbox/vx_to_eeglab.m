function EEG = vx_to_eeglab(recording)
% VX_TO_EEGLAB  A recording as EEGLAB's EEG structure, for EEGLAB's own functions.
%   EEG = VX_TO_EEGLAB(RECORDING) returns the continuous dataset EEGLAB
%   works on (one trial) for RECORDING as VX_RECORD or VX_LOAD returns it,
%   with every field of EEGLAB's empty dataset, so eeg_checkset and
%   pop_saveset take it as it is:
%     data      channels-by-points double, the samples that arrived, in
%               order: where the stream lost samples or the link was down
%               (a reconnect gap) the positions are not in the data, and a
%               'boundary' event (below) says how many are missing there,
%               as EEGLAB itself marks a discontinuity, so pop_epoch keeps
%               no epoch across one and EEGLAB's filters do not filter
%               across it
%     nbchan, pnts, trials (1), srate (Hz), xmin (0 s), xmax (s),
%     times     1-by-pnts, ms from the first point, as EEGLAB counts them
%     chanlocs  1-by-nbchan: labels (the channel map's), type ('EEG' for
%               EEG rows, 'MISC' for the motion sensors and the counter, as
%               MNE-Python's EEGLAB reader knows them), positions, urchan
%               (the row), ref (''). An EEG row whose 10-20 site is known
%               (the channel map's sites, else its label) is placed where
%               VX_SAVE_BIDS's electrodes.tsv places it (idealised, on a
%               sphere of 85 mm) in EEGLAB's frame: X toward the nose, Y
%               toward the left ear, Z up (mm); sph_theta (azimuth from the
%               nose toward the left, degrees), sph_phi (elevation),
%               sph_radius; theta (-sph_theta: 0 at the nose, positive to
%               the right) and radius (0.5 - sph_phi/180: 0 at the vertex,
%               0.5 on the ears' level) for topoplot. Other rows have
%               empty positions.
%     chaninfo  plotrad, shrink, nosedir ('+X'), nodatchans, icachansind
%     event     1-by-E by latency: type (the annotation's text, or
%               'boundary' at a discontinuity), latency (points, from 1 as
%               EEGLAB counts them: the annotation's sample among those
%               that arrived; a boundary between the samples either side
%               of it, x.5), duration (points: the positions a boundary
%               removed; 0 for an annotation), urevent (its index in
%               urevent)
%     urevent   the same events on the recording's grid (latency: position
%               + 1, as EEGLAB keeps its original events), without urevent
%     etc.vx    what EEGLAB has no field for: the channel map (kinds,
%               units, electrodes), start_time (Unix s of position 0),
%               device, boundaries (1-by-B cell: each boundary's mark,
%               "BAD lost samples: K (T ms)" or "BAD reconnect gap: T s")
%               and, when the recording has it, clock_fit; VX_LOAD reads
%               them back from a .set file
%   and setname, filename, filepath, subject, group, condition, session,
%   comments, ref ('common'), the ICA fields (empty), epoch,
%   epochdescription, eventdescription, reject, stats, specdata,
%   specicaact, splinefile, icasplinefile, dipfit, history, saved ('no'),
%   datfile, run, roi, urchanlocs.
%
%   VX_SAVE(RECORDING, 'NAME.set') writes this structure as an EEGLAB
%   dataset file (the variable "EEG" in a MAT-file), which EEGLAB's
%   pop_loadset and MNE-Python's read_raw_eeglab open; VX_LOAD puts the
%   positions each boundary removed back, so every sample keeps its place
%   on the recording's clock. Earlier versions held the whole grid from
%   position 0, with zeros under "BAD ..." events where no sample was;
%   VX_LOAD reads those files as before.
%
%   Arguments:
%     RECORDING  struct as VX_RECORD or VX_LOAD returns it, with samples
%
%   Errors: 'vexora:mex:invalidArgument' for a malformed RECORDING or one
%   without samples (a recording written to a file only: VX_LOAD it).
%
%   Example:
%     % needs: a file session.bdf
%     rec = vx_load('session.bdf');
%     EEG = vx_to_eeglab(rec);
%     EEG = eeg_checkset(EEG);          % in EEGLAB
%     pop_eegplot(EEG);                 % in EEGLAB
%
%   See also VX_TO_FIELDTRIP, VX_SAVE, VX_LOAD, VX_SAVE_BIDS.
  if nargin < 1
    check_misuse('vx_to_eeglab', 'give a recording.');
  end
  recording = format_samples(recording);   % one kept in its file only is read from it
  recording_check(recording);
  if isempty(recording.sample)
    check_misuse('vx_to_eeglab', 'RECORDING holds no samples (a recording kept in its file only: vx_load it first).');
  end
  EEG = eeglab_dataset(recording);
end

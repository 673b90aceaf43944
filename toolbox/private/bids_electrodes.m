function [rows, coordsystem] = bids_electrodes(recording)
% BIDS_ELECTRODES  The rows of *_electrodes.tsv (name, x, y, z in mm) and its coordsystem.json.
%   [ROWS, COORDSYSTEM] = BIDS_ELECTRODES(RECORDING) places each EEG row
%   whose site (the channel map's sites, else its label) the 10-20 / 10-10
%   system names at its idealised position (RECORDING_SITE_POSITIONS, on a
%   sphere of 85 mm), named by its label as channels.tsv names it. ROWS is
%   empty when no site is known. COORDSYSTEM says how the positions were
%   made: BIDS's "Other" system, described.
  radius = 85;
  c = recording.channels;
  eeg = find(strcmp(c.kinds, 'EEG'));
  sites = c.labels;
  if isfield(c, 'sites') && iscell(c.sites) && numel(c.sites) == numel(c.labels)
    sites = c.sites;
  end
  xyz = recording_site_positions(sites(eeg), radius);
  known = all(isfinite(xyz), 2)';
  rows = [reshape(c.labels(eeg(known)), [], 1), num2cell(round(xyz(known, :) * 1000) / 1000)];
  coordsystem = struct('EEGCoordinateSystem', 'Other', 'EEGCoordinateUnits', 'mm', ...
                       'EEGCoordinateSystemDescription', sprintf(['Idealised 10-20/10-10 positions on a sphere ' ...
                       'of %d mm radius about the head''s centre, from the system''s construction (not ' ...
                       'measured): x toward the right preauricular point (T8), y toward the nasion, z toward ' ...
                       'the vertex (Cz).'], radius));
end

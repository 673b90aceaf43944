function tests = test_analysis_topography()
% TEST_ANALYSIS_TOPOGRAPHY  EEGLAB's topoplot of vx_to_eeglab's output puts each electrode where EEGLAB's standard positions do.
%   A LYX recording's map drawn on the virtual display (its screenshot
%   written as topoplot.png under the tier's build folder); every label
%   plotted, each within 30 degrees of the position of its label in
%   EEGLAB's 10-5 cap file (Standard-10-5-Cap385_witheog.elp).
  tests = {@topoplot_draws_every_electrode_near_its_standard_position};
end

function topoplot_draws_every_electrode_near_its_standard_position()
  f = analysis_fixture();
  rec = synthetic_recording(2, 250, [], [], {});
  EEG = eeg_checkset(vx_to_eeglab(rec));
  eeg = find(strcmp({EEG.chanlocs.type}, 'EEG'));
  standard = readlocs('Standard-10-5-Cap385_witheog.elp');
  figure_handle = figure('Visible', 'on', 'Position', [0 0 600 600]);
  closer = onCleanup(@() close(figure_handle));
  % a fixed plotting radius, so a plotted position maps back to an angle
  plotrad = 0.6;
  topoplot(mean(EEG.data(eeg, :), 2), EEG.chanlocs(eeg), 'electrodes', 'labels', 'plotrad', plotrad);
  print(figure_handle, fullfile(f.screenshots, 'topoplot.png'), '-dpng');
  texts = findobj(figure_handle, 'type', 'text');
  plotted = strtrim(get(texts, 'string'))';
  expect_equal(sort(plotted), sort({EEG.chanlocs(eeg).labels}), 'topoplot labels every electrode');
  where = cell2mat(get(texts, 'position'));
  worst = 0;
  for k = 1:numel(plotted)
    row = find(strcmpi({standard.labels}, plotted{k}), 1);
    expect_true(~isempty(row), [plotted{k} ' is a label of the standard positions']);
    % topoplot draws polar (theta, radius) at (radius sin theta, radius cos
    % theta), the nose up, squeezed by 0.5 / plotrad
    radius = hypot(where(k, 1), where(k, 2)) * plotrad / 0.5;
    drawn = unit_vector(radius, atan2(where(k, 1), where(k, 2)) * 180 / pi);
    known = unit_vector(standard(row).radius, standard(row).theta);
    angle = acosd(min(1, drawn * known'));
    expect_true(angle <= 30, sprintf('%s drawn %.1f degrees from its standard position', plotted{k}, angle));
    worst = max(worst, angle);
  end
  fprintf('  topoplot: %d electrodes, the farthest %.1f degrees from its standard position\n', numel(plotted), worst);
end

function v = unit_vector(radius, theta)
  % EEGLAB's polar position (radius 0.5 at the ears' level, theta in degrees
  % from the nose, positive to the right) as a unit vector: nose +X, left +Y, up +Z.
  from_vertex = radius * pi;
  azimuth = theta * pi / 180;
  v = [sin(from_vertex) * cos(azimuth), -sin(from_vertex) * sin(azimuth), cos(from_vertex)];
end

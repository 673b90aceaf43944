function lsl_check_locations(eeg, labels)
% LSL_CHECK_LOCATIONS  The EEG channels' locations of an XDF stream, by the conventions.
%   LSL_CHECK_LOCATIONS(EEG, LABELS) checks the stream's
%   desc/channels/channel/location against the XDF meta-data conventions'
%   axes: X toward the right ear, Y toward the nasion, Z toward the vertex,
%   in millimetres, on a sphere of 85 mm; LABELS are its EEG channels'.
  x = str2double(lsl_header_texts(eeg, 'desc/channels/channel/location/X'));
  y = str2double(lsl_header_texts(eeg, 'desc/channels/channel/location/Y'));
  z = str2double(lsl_header_texts(eeg, 'desc/channels/channel/location/Z'));
  expect_equal(numel(x), numel(labels), 'a location for every EEG channel (all are 10-20 sites)');
  expect_true(max(abs(sqrt(x .^ 2 + y .^ 2 + z .^ 2) - 85)) < 0.01, 'each 85 mm from the centre');
  at = @(name) find(strcmp(labels, name), 1);
  expect_true(norm([x(at('Cz')), y(at('Cz')), z(at('Cz'))] - [0 0 85]) < 0.01, 'Cz at the vertex');
  expect_true(norm([x(at('T8')), y(at('T8')), z(at('T8'))] - 85 * [cosd(18) 0 sind(18)]) < 0.01, ...
              'T8 toward the right ear, 10% (18 degrees) above the ear''s level');
  expect_true(y(at('Fp1')) > 70 && y(at('Oz')) < -70, 'Fp1 at the front, Oz at the back');
  side = cellfun(@(label) str2double(label(end)), labels);
  expect_true(all(x(mod(side, 2) == 1) < 0) && all(x(mod(side, 2) == 0) > 0), ...
              'odd numbers on the left, even on the right');
  expect_true(all(x(isnan(side)) == 0), 'the midline (z) at x = 0');
end

function lsl_check_description(eeg, motion, eeg_labels, motion_labels, device, format)
% LSL_CHECK_DESCRIPTION  The EEG and motion streams' XDF headers, field by field, against the conventions.
%   LSL_CHECK_DESCRIPTION(EEG, MOTION, EEG_LABELS, MOTION_LABELS, DEVICE,
%   FORMAT) checks two elements of LSL_READ_XDF, a LYX headset's streams,
%   against LSL's and XDF's meta-data conventions for EEG: each channel's
%   label (EEG_LABELS, MOTION_LABELS: the counter last), type and unit, the
%   acquisition (maker, model, DEVICE's serial_number and firmware_version,
%   full scale, and the resolution of FORMAT, 'double' or 'float32'), the
%   cap, the reference and the EEG channels' locations.
  for s = [eeg, motion]
    if strcmp(s.type, 'EEG')
      labels = eeg_labels;
    else
      labels = motion_labels;
    end
    expect_equal(lsl_header_texts(s, 'desc/channels/channel/label'), labels, sprintf('%s: the labels', s.name));
    expect_equal(lsl_header_texts(s, 'desc/acquisition/manufacturer'), {'Vexora'}, sprintf('%s: the maker', s.name));
    expect_equal(lsl_header_texts(s, 'desc/acquisition/model'), {'LYX'}, sprintf('%s: the model', s.name));
    expect_equal(lsl_header_texts(s, 'desc/acquisition/serial_number'), {sprintf('%d', device.serial_number)}, ...
                 sprintf('%s: the serial number', s.name));
    expect_equal(lsl_header_texts(s, 'desc/acquisition/firmware'), {device.firmware_version}, ...
                 sprintf('%s: the firmware', s.name));
  end

  eeg_count = numel(eeg_labels) - 1;
  expect_equal(lsl_header_texts(eeg, 'desc/channels/channel/type'), [repmat({'EEG'}, 1, eeg_count), {'MISC'}], ...
               'EEG: the types');
  expect_equal(lsl_header_texts(eeg, 'desc/channels/channel/unit'), ...
               [repmat({'microvolts'}, 1, eeg_count), {'samples'}], 'EEG: the units, microvolts');
  expect_equal(lsl_header_texts(eeg, 'desc/cap/labelscheme'), {'10-20'}, 'the cap''s label scheme');
  expect_equal(lsl_header_texts(eeg, 'desc/cap/name'), {'Vexora LYX'}, 'the cap''s name');
  expect_equal(lsl_header_texts(eeg, 'desc/reference/label'), {'n/a'}, 'the reference, not stated');
  expect_equal(lsl_header_texts(eeg, 'desc/reference/subtracted'), {'no'}, 'nothing subtracted');
  expect_equal(lsl_header_texts(eeg, 'desc/acquisition/full_scale'), {'187500'}, 'the full scale, microvolts');
  resolution = str2double(lsl_header_texts(eeg, 'desc/acquisition/resolution'));
  if strcmp(format, 'float32')
    step = double(eps(single(187500)));
  else
    step = eps(187500);
  end
  expect_true(abs(resolution / step - 1) < 1e-5, sprintf('the step of a %s at full scale, microvolts', format));
  lsl_check_locations(eeg, eeg_labels(1:end - 1));
  expect_equal(lsl_header_texts(motion, 'desc/channels/channel/type'), ...
               {'AccelerationX', 'AccelerationY', 'AccelerationZ', 'AngularVelocityX', 'AngularVelocityY', ...
                'AngularVelocityZ', 'MISC'}, 'motion: the types');
  expect_equal(lsl_header_texts(motion, 'desc/channels/channel/unit'), ...
               {'g', 'g', 'g', 'degrees/s', 'degrees/s', 'degrees/s', 'samples'}, 'motion: the units');
  expect_true(isempty(lsl_header_texts(motion, 'desc/cap/name')), 'motion: no cap');
end

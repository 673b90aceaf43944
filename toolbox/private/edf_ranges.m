function ranges = edf_ranges(channels, bits)
% EDF_RANGES  The physical and digital range of every signal, fixed before the first sample.
%   RANGES = EDF_RANGES(CHANNELS, BITS) decides, from each row's kind, gain
%   and full scale (CHANNELS as EDF_STREAM_OPEN takes them), how it is
%   stored with BITS 16 (EDF+) or 24 (BDF+):
%     EEG, BDF+        +-full scale
%     EEG, EDF+        +-3276.7 x gain (uV in delivered units: steps of about
%                      0.1 uV at the electrode's input), capped at full scale
%     motion           +-full scale
%     counter          0 .. 2^BITS - 1, one count a step (stored modulo 2^BITS)
%   The symmetric rows take a digital range symmetric about 0 (-32767 ..
%   32767 for EDF+, -8388607 .. 8388607 for BDF+), so digital 0 is
%   physical 0: a stored 0 reads back as 0, also in readers that ignore the
%   offset. The counter needs every digital value (-2^(BITS-1) ..
%   2^(BITS-1) - 1) for its 2^BITS counts, so its physical 0 is the digital
%   minimum.
%   Full scales default by kind: EEG 187500 uV, accelerometer 16 g,
%   gyroscope 2000 deg/s. RANGES has 1-by-C rows physical_min, physical_max
%   (as written in the header), digital_min, digital_max, step, fill (the
%   digital value of physical 0: 0, the counter's lowest) and counter (logical),
%   and the scalar modulus and the texts pmin_text, pmax_text (cells).
  count = numel(channels.kinds);
  defaults = struct('EEG', 187500, 'accelerometer', 16, 'gyroscope', 2000, 'counter', NaN);
  gains = ones(1, count);
  if isfield(channels, 'gains') && ~isempty(channels.gains)
    gains = double(channels.gains(:)');
  end
  scale = cellfun(@(k) defaults.(k), channels.kinds);
  if isfield(channels, 'full_scale') && ~isempty(channels.full_scale)
    scale = double(channels.full_scale(:)');
  end
  counter = strcmp(channels.kinds, 'counter');
  eeg = strcmp(channels.kinds, 'EEG');
  if any(~counter & ~(isfinite(scale) & scale > 0)) || any(~(isfinite(gains) & gains > 0))
    check_misuse('', 'Every row but the counter needs a positive full scale and gain.');
  end
  if bits == 16
    scale(eeg) = min(scale(eeg), 3276.7 * gains(eeg));
  end
  modulus = 2 ^ bits;
  dmax = repmat(2 ^ (bits - 1) - 1, 1, count);
  dmin = -dmax;
  dmin(counter) = -2 ^ (bits - 1);
  pmin_text = cell(1, count);
  pmax_text = cell(1, count);
  for c = 1:count
    if counter(c)
      pmin_text{c} = '0';
      pmax_text{c} = sprintf('%d', modulus - 1);
    else
      pmin_text{c} = edf_number(-scale(c), -1);
      pmax_text{c} = edf_number(scale(c), 1);
    end
  end
  pmin = str2double(pmin_text);
  pmax = str2double(pmax_text);
  step = (pmax - pmin) ./ (dmax - dmin);
  fill = min(max(round(-pmin ./ step + dmin), dmin), dmax);
  fill(counter) = dmin(counter);
  ranges = struct('physical_min', pmin, 'physical_max', pmax, 'digital_min', dmin, ...
                  'digital_max', dmax, 'step', step, 'fill', fill, 'counter', counter, ...
                  'modulus', modulus, 'pmin_text', {pmin_text}, 'pmax_text', {pmax_text});
end

function text = edf_number(value, direction)
  % The most precise decimal of at most 8 characters at or below (direction
  % -1) or at or above (+1) VALUE: readers scale with the number as written.
  for decimals = 7:-1:0
    scaled = value * 10 ^ decimals;
    if direction < 0
      scaled = floor(scaled + 1e-9 * abs(scaled));
    else
      scaled = ceil(scaled - 1e-9 * abs(scaled));
    end
    text = sprintf('%.*f', decimals, scaled / 10 ^ decimals);
    if numel(text) <= 8
      if any(text == '.')
        text = regexprep(regexprep(text, '0+$', ''), '\.$', '');
      end
      return;
    end
  end
  check_misuse('', 'A full scale of %g does not fit an 8-character header number.', value);
end

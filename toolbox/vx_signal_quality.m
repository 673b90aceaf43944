function [quality, text] = vx_signal_quality(source, varargin)
%VX_SIGNAL_QUALITY  Check each EEG channel's signal: contact, line noise, rails.
%   QUALITY = VX_SIGNAL_QUALITY(SECONDS) reads SECONDS of the live stream
%   (starting and stopping one when none runs) and judges every EEG
%   channel. VX_SIGNAL_QUALITY() reads 4 seconds.
%   QUALITY = VX_SIGNAL_QUALITY(BLOCK) judges a block as VX_READ returns it,
%   QUALITY = VX_SIGNAL_QUALITY(RECORDING) a recording as VX_RECORD or
%   VX_LOAD return it, and QUALITY = VX_SIGNAL_QUALITY(FILENAME) a recording
%   in a file (.edf, .bdf, .mat). It works on the data alone.
%   [QUALITY, TEXT] = VX_SIGNAL_QUALITY(...) also returns the table as text,
%   one line per EEG channel; called without outputs it prints it.
%
%   Per EEG channel it measures, at the electrode's input (the channel's
%   gain divided out, so a gain change does not change a verdict):
%     rms_uv          RMS in the EEG band (1 to 40 Hz), uV
%     line_ratio      power within 1 Hz of the line frequency over the
%                     power in the EEG band
%     railed          share of samples within 1 % of a range end (the
%                     channel map's full_scale; a file's physical range)
%     flat_uv         the median RMS over 1 s windows, uV
%     drift_uv_per_s  slow drift: the median change of the 1 s means, uV/s
%   and gives a verdict, 'good', 'poor', 'bad' or 'unknown', with the
%   reason, the first that applies of:
%     'no data'     unknown: not one finite sample (NaN throughout)
%     'too short'   unknown: under a second of finite samples
%     'railed'      bad: more than 'RailShare' of the samples at a rail
%     'flat'        bad: flat_uv under 'FlatRms'
%     'line noise'  poor: line_ratio over 'LineRatio'
%     'noisy'       poor: rms_uv over 'NoisyRms'
%     'drift'       poor: drift_uv_per_s over 'MaxDrift'
%   A good channel's reason is ''. An unknown channel's measures are NaN:
%   too little data is never judged, so read longer or check the file. A
%   recording that kept its samples in its file only (VX_RECORD with
%   'File') is checked from that file. The spectral measures are rougher
%   under two seconds of data.
%
%   Options (name-value pairs, names in any letter case):
%     'FlatRms'        uV over 1 s under which a channel is flat (0.5)
%     'RailShare'      share of samples at a rail that makes it railed (0.05)
%     'RailMargin'     how near a range end counts as at the rail, as a
%                      share of the full scale (0.01)
%     'LineRatio'      line power over EEG-band power above which there is
%                      line noise (1)
%     'NoisyRms'       uV RMS in the EEG band above which it is noisy (100)
%     'MaxDrift'       uV/s of drift above which it drifts (Inf: drift is
%                      measured, not judged)
%     'LineFrequency'  50 or 60 Hz (default: whichever holds more power)
%     'Band'           [LOW HIGH] Hz of the EEG band ([1 40])
%     'Gains'          one gain per EEG channel, for a file, which does not
%                      hold them (default: the channel map's, else 1)
%
%   QUALITY (struct, one entry per EEG channel in each row field): labels,
%   electrodes, rms_uv, line_ratio, railed, flat_uv, drift_uv_per_s,
%   verdicts, reasons; and line_frequency (Hz), seconds (the data's span),
%   rate (Hz) and thresholds (the options in force).
%
%   Errors: "vexora:mex:invalidArgument" for data without EEG channels,
%   a block or recording whose data, channels or rate do not fit together,
%   or a bad option; those of VX_LOAD for a file, of VX_READ for the stream.
%
%   Example:
%     % needs: a file session.bdf
%     vx_connect();
%     q = vx_signal_quality(4);
%     to_fix = q.labels(strcmp(q.verdicts, 'poor') | strcmp(q.verdicts, 'bad'))
%     not_judged = q.labels(strcmp(q.verdicts, 'unknown'))   % read longer
%     vx_signal_quality('session.bdf')
%
%   See also VX_SCOPE, VX_PLOT_SPECTRUM, VX_READ, VX_LOAD.

  if nargin < 1
    source = 4;
  end
  options = quality_options('vx_signal_quality', varargin);
  data = data_of(source);
  eeg = find(strcmp(data.channels.kinds, 'EEG'));
  if isempty(eeg)
    check_misuse('vx_signal_quality', 'the data have no EEG channels to check.');
  end
  raw = double(data.data(eeg, :));
  gains = channel_field(data.channels, 'gains', eeg, 1);
  if ~isempty(options.Gains)
    if numel(options.Gains) ~= numel(eeg)
      check_misuse('vx_signal_quality', 'Gains must hold one gain per EEG channel (%d).', numel(eeg));
    end
    gains = options.Gains(:)';
  end
  scale = channel_field(data.channels, 'full_scale', eeg, 187500);
  rate = double(data.rate);
  input = bsxfun(@rdivide, raw, gains(:));
  samples = sum(isfinite(input), 2)';
  judged = samples >= rate;   % a second of samples at least: else 'unknown'

  [density, frequencies] = quality_spectrum(input, rate, 2);
  width = frequencies(min(2, end)) - frequencies(1);
  if width == 0
    width = rate;
  end
  band = frequencies >= options.Band(1) & frequencies <= options.Band(2);
  band_power = sum(density(:, band), 2)' * width;
  railed = mean(bsxfun(@ge, abs(raw), (1 - options.RailMargin) * scale(:)), 2)';
  line = options.LineFrequency;
  if isempty(line)
    line = likely_line(density, frequencies, width, judged & railed < options.RailShare);
  end
  line_power = sum(density(:, near(frequencies, line, width)), 2)' * width;

  [flat, drift] = slow_measures(input, rate);
  % A channel without a second of samples has no measures to judge: NaN,
  % never figures that would pass for a verdict.
  measures = [sqrt(band_power); line_power ./ max(band_power, realmin); railed; flat; drift];
  measures(:, ~judged) = NaN;
  quality = struct();
  quality.labels = data.channels.labels(eeg);
  quality.electrodes = channel_field(data.channels, 'electrodes', eeg, NaN);
  quality.rms_uv = measures(1, :);
  quality.line_ratio = measures(2, :);
  quality.railed = measures(3, :);
  quality.flat_uv = measures(4, :);
  quality.drift_uv_per_s = measures(5, :);
  [quality.verdicts, quality.reasons] = verdicts_of(quality, options, samples, rate);
  quality.line_frequency = line;
  quality.seconds = size(raw, 2) / rate;
  quality.rate = rate;
  quality.thresholds = options;
  quality.thresholds.LineFrequency = line;

  text = table_text(quality);
  if nargout == 0
    fprintf('%s', text);
    clear quality;
  end
end

% The data to check, from what the caller gave.
function data = data_of(source)
  if ischar(source) || (isa(source, 'string') && isscalar(source))
    data = vx_load(char(source));
  elseif isnumeric(source) && isscalar(source)
    if ~(isreal(source) && isfinite(source) && source > 0)
      check_misuse('vx_signal_quality', 'SECONDS must be a positive number.');
    end
    data = live_seconds(double(source));
  elseif isstruct(source) && isscalar(source) && all(isfield(source, {'data', 'channels', 'rate'}))
    data = format_samples(source);   % one kept in its file only is read from it
    check_shape(data);
  else
    check_misuse('vx_signal_quality', ['the first argument must be seconds of the live stream, a block, ' ...
              'a recording or a file name.']);
  end
end

% A block or recording the measures can index: one channel-map entry per
% row, a rate to take seconds from.
function check_shape(data)
  channels = data.channels;
  rows = size(data.data, 1);
  if ~((isnumeric(data.data) || islogical(data.data)) && isreal(data.data) && ismatrix(data.data))
    check_misuse('vx_signal_quality', 'the data must be a real channels-by-samples matrix.');
  end
  if ~(isstruct(channels) && isscalar(channels) && all(isfield(channels, {'labels', 'kinds'})) && ...
       iscellstr(channels.labels) && iscellstr(channels.kinds) && numel(channels.labels) == rows && ...
       numel(channels.kinds) == rows)
    check_misuse('vx_signal_quality', 'the channels must give labels and kinds for each of the data''s %d rows.', rows);
  end
  rate = data.rate;
  if ~(isnumeric(rate) && isscalar(rate) && isreal(rate) && isfinite(rate) && rate > 0)
    check_misuse('vx_signal_quality', 'the rate must be a positive number of samples per second.');
  end
end

% SECONDS of the stream: from the one running, or from one started here
% and stopped again.
function block = live_seconds(seconds)
  session_require();
  running = gateway_call('is_streaming');
  if running.streaming
    block = vx_read(1, 'Duration', seconds);
    return;
  end
  vx_start();
  stopper = onCleanup(@() stop_quietly());
  block = vx_read(1, 'Duration', seconds);
end

function stop_quietly()
  [~, rest] = vx_stop();   % what came after the read is not needed
end

function values = channel_field(channels, name, rows, fallback)
  values = repmat(fallback, 1, numel(rows));
  if isfield(channels, name) && numel(channels.(name)) >= max(rows)
    given = double(channels.(name));
    given = given(rows);
    known = isfinite(given) & given > 0;
    if strcmp(name, 'electrodes')
      known = true(size(given));
    end
    values(known) = given(known);
  end
end

% The bins within 1 Hz of F (the nearest one when the bins are wider).
function mask = near(frequencies, f, width)
  mask = abs(frequencies - f) <= max(1, width / 2);
  if ~any(mask)
    [~, nearest] = min(abs(frequencies - f));
    mask(nearest) = true;
  end
end

% 50 or 60 Hz: whichever holds more power over the channels not at a rail.
function line = likely_line(density, frequencies, width, usable)
  if ~any(usable)
    usable(:) = true;
  end
  power = [0, 0];
  candidates = [50, 60];
  for k = 1:2
    if candidates(k) <= frequencies(end)
      power(k) = sum(sum(density(usable, near(frequencies, candidates(k), width))));
    end
  end
  line = candidates(1 + (power(2) > power(1)));
end

% The median RMS over 1 s windows, and the median change of their means per
% second (both of the whole span when it is shorter than two windows).
function [flat, drift] = slow_measures(input, rate)
  [rows, n] = size(input);
  len = max(1, round(rate));
  windows = floor(n / len);
  flat = zeros(1, rows);
  drift = zeros(1, rows);
  if windows < 2
    for r = 1:rows
      x = input(r, ~isnan(input(r, :)));
      flat(r) = rms_about_mean(x);
      if numel(x) > 1
        t = ((1:numel(x)) - (numel(x) + 1) / 2) / rate;
        drift(r) = abs(sum(t .* (x - mean(x))) / sum(t .^ 2));
      end
    end
    return;
  end
  for r = 1:rows
    x = reshape(input(r, 1:windows * len), len, windows);
    spread = zeros(1, windows);
    means = zeros(1, windows);
    for w = 1:windows
      values = x(~isnan(x(:, w)), w);
      spread(w) = rms_about_mean(values');
      means(w) = mean(values);
    end
    flat(r) = median_finite(spread);
    drift(r) = median_finite(abs(diff(means)));
  end
end

% The median of the finite values; NaN when there are none (a channel
% without samples), where median would fail.
function m = median_finite(values)
  values = values(isfinite(values));
  m = NaN;
  if ~isempty(values)
    m = median(values);
  end
end

function value = rms_about_mean(x)
  if isempty(x)
    value = NaN;
  else
    value = sqrt(mean((x - mean(x)) .^ 2));
  end
end

function [verdicts, reasons] = verdicts_of(q, options, samples, rate)
  % verdict, reason, the test: in the order they are judged; what cannot
  % be judged comes first, so too little data is never called good
  rules = {
    'unknown', 'no data',   samples == 0
    'unknown', 'too short', samples < rate
    'bad',  'railed',     q.railed > options.RailShare
    'bad',  'flat',       q.flat_uv < options.FlatRms
    'poor', 'line noise', q.line_ratio > options.LineRatio
    'poor', 'noisy',      q.rms_uv > options.NoisyRms
    'poor', 'drift',      q.drift_uv_per_s > options.MaxDrift
  };
  count = numel(q.rms_uv);
  verdicts = repmat({'good'}, 1, count);
  reasons = repmat({''}, 1, count);
  for c = 1:count
    for k = 1:size(rules, 1)
      if rules{k, 3}(c)
        verdicts{c} = rules{k, 1};
        reasons{c} = rules{k, 2};
        break;
      end
    end
  end
end

function text = table_text(q)
  text = sprintf('%-12s %-7s %-10s %9s %10s %8s %9s %10s\n', 'channel', 'verdict', 'reason', 'rms uV', ...
                 sprintf('line %gHz', q.line_frequency), 'railed', 'flat uV', 'drift uV/s');
  for c = 1:numel(q.labels)
    text = [text, sprintf('%-12s %-7s %-10s %9.1f %10.2f %7.1f%% %9.2f %10.1f\n', q.labels{c}, q.verdicts{c}, ...
                          q.reasons{c}, q.rms_uv(c), q.line_ratio(c), 100 * q.railed(c), q.flat_uv(c), ...
                          q.drift_uv_per_s(c))];
  end
end

function electrodes = vx_set_channel(channels, varargin)
% VX_SET_CHANNEL  Enable or disable electrodes, set their gain and bias.
%   VX_SET_CHANNEL(CHANNELS, 'Enabled', TF) enables (true) or disables
%   (false) the electrodes CHANNELS. A disabled electrode sends nothing: its
%   row leaves the stream and the channel map (VX_CHANNEL_MAP).
%   VX_SET_CHANNEL(CHANNELS, 'Gain', G) sets their amplifier gain to the
%   multiplier G: 1, 2, 4, 6, 8 or 12.
%   VX_SET_CHANNEL(CHANNELS, 'Bias', B) sets their bias: B is true ('both'),
%   false ('none'), or one of 'none', 'both', 'positive', 'negative'.
%   Options may be combined in one call.
%
%   CHANNELS names electrodes by number (1 to electrode_count, in the
%   device's electrode order; a vector for several), by label (a text, or a
%   cell array of texts, as VX_CHANNEL_MAP lists them), or 'all'.
%
%   ELECTRODES = VX_SET_CHANNEL(...) returns the settings of every electrode
%   afterwards, as the field electrodes of VX_DEVICE_INFO: number, site,
%   label, enabled, gain, bias.
%
%   Settings can change only while no stream runs, and every VX_CONNECT
%   restores the defaults (all enabled, gain 1, no bias).
%
%   Errors: 'vexora:state:notConnected' with no headset connected;
%   'vexora:state:streaming' while a stream runs;
%   'vexora:mex:invalidArgument' for a label or number the headset lacks
%   (the message lists its labels), or a bad option or value. Every
%   argument is checked before the first setting is sent, so a refused
%   call leaves every electrode as it was.
%
%   Example:
%     vx_connect('WREN-C40E');                 % Fp1 Fp2 F3 F4 C3 C4 O1 O2
%     vx_set_channel('Fp1', 'Enabled', false);
%     vx_set_channel([3 4], 'Gain', 6, 'Bias', true);
%
%   See also VX_CHANNEL_MAP, VX_DEVICE_INFO, VX_CONNECT.
  if nargin < 1
    check_misuse('vx_set_channel', 'name the electrodes, then at least one setting.');
  end
  settings = session_channel_settings();
  opts = check_options('vx_set_channel', {
    'Enabled', [], {'flag'}
    'Gain',    [], {'member', [settings.gains{:, 1}]}
    'Bias',    [], @(v) bias_code(v, settings.bias)
  }, varargin);
  if isempty(opts.Enabled) && isempty(opts.Gain) && isempty(opts.Bias)
    check_misuse('vx_set_channel', 'give at least one of Enabled, Gain, Bias.');
  end

  % Every argument is checked before the first setting reaches the headset,
  % so a refused call changes nothing.
  s = session_require();
  numbers = electrode_numbers(channels, s.electrodes);
  for n = numbers
    id = n - 1;   % the gateway counts electrodes from 0
    if ~isempty(opts.Enabled)
      r = gateway_call('set_channel_enabled', struct('channel_id', id, 'enabled', opts.Enabled));
      s.electrodes(n).enabled = r.enabled;
    end
    if ~isempty(opts.Gain)
      gateway_call('set_channel_gain', struct('channel_id', id, 'gain_mode', opts.Gain));
      s.electrodes(n).gain = opts.Gain;
    end
    if ~isempty(opts.Bias)
      r = gateway_call('set_channel_bias', struct('channel_id', id, 'polarity', opts.Bias));
      s.electrodes(n).bias = r.polarity.name;
    end
    s = session_stream_drop_map(s);   % the next read builds the map of the new settings
    session_record(s);   % kept after each electrode, so a failure leaves the record true
  end
  if nargout > 0
    electrodes = s.electrodes;
  end
end

function numbers = electrode_numbers(channels, electrodes)
  count = numel(electrodes);
  if ischar(channels) && strcmpi(channels, 'all')
    numbers = 1:count;
    return;
  end
  if isnumeric(channels)
    % Real whole numbers only: a complex or NaN one would pass comparisons
    % that look at the real part alone.
    ok = ~isempty(channels) && isreal(channels) && all(isfinite(channels(:))) && ...
         all(channels(:) == round(channels(:))) && all(channels(:) >= 1 & channels(:) <= count);
    if ~ok
      check_misuse('vx_set_channel', 'electrode numbers are whole numbers from 1 to %d.', count);
    end
    numbers = double(channels(:)');
    return;
  end
  if ischar(channels) || isa(channels, 'string')
    channels = cellstr(channels);
  end
  if ~iscell(channels) || isempty(channels) || ~all(cellfun(@(c) ischar(c) && isrow(c), channels(:)'))
    check_misuse('vx_set_channel', 'CHANNELS must be electrode numbers, labels or ''all''.');
  end
  labels = {electrodes.label};
  numbers = zeros(1, numel(channels));
  for k = 1:numel(channels)
    hit = find(strcmp(channels{k}, labels), 1);
    if isempty(hit)
      hit = find(strcmpi(channels{k}, labels), 1);
    end
    if isempty(hit)
      check_misuse('vx_set_channel', 'no electrode is labelled "%s" (labels: %s).', ...
              channels{k}, strjoin(labels, ', '));
    end
    numbers(k) = hit;
  end
end

function code = bias_code(bias, table)
  % true is BOTH and false NONE; a name in any case is its row's code.
  if islogical(bias) && isscalar(bias)
    code = double(bias);
    return;
  end
  names = lower(table(:, 2));
  name = check_value('vx_set_channel', 'Bias', bias, 'choice', names);
  code = table{strcmp(name, names), 1};
end

function options = quality_options(fname, args)
% QUALITY_OPTIONS  Read the signal check's name-value options (VX_SIGNAL_QUALITY's help lists them).
%   OPTIONS = QUALITY_OPTIONS(FNAME, ARGS) reads the cell ARGS against the
%   check's one table, so VX_SIGNAL_QUALITY and VX_SCOPE's 'Quality' option
%   refuse the same misuse in the same words, FNAME in front of them
%   ('vx_signal_quality', or 'vx_scope: Quality' for the options handed on).
  % name, default, check
  options = check_options(fname, {
    'FlatRms',       0.5,  {'positive'}
    'RailShare',     0.05, {'number', 0, 1}
    'RailMargin',    0.01, {'number', 0, 1}
    'LineRatio',     1,    {'positive'}
    'NoisyRms',      100,  {'positive'}
    'MaxDrift',      Inf,  @(v) positive_or_inf(fname, v)
    'LineFrequency', [],   {'member', [50, 60]}
    'Band',          [1, 40], @(v) band_of(fname, v)
    'Gains',         [],   @(v) gains_of(fname, v)
  }, args);
end

function value = positive_or_inf(fname, value)
  if ~(isnumeric(value) && isscalar(value) && isreal(value) && value > 0 && ~isnan(value))
    check_misuse(fname, 'MaxDrift must be a positive number (Inf: not judged).');
  end
  value = double(value);
end

function value = band_of(fname, value)
  if ~(isnumeric(value) && isreal(value) && numel(value) == 2 && all(isfinite(value)) && value(1) >= 0 && ...
       value(2) > value(1))
    check_misuse(fname, 'Band must be [LOW HIGH] in Hz with 0 <= LOW < HIGH.');
  end
  value = double(value(:)');
end

function value = gains_of(fname, value)
  if ~(isnumeric(value) && isreal(value) && isvector(value) && all(isfinite(value) & value > 0))
    check_misuse(fname, 'Gains must be positive numbers, one per EEG channel.');
  end
  value = double(value(:)');
end

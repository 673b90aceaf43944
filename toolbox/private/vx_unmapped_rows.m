function map = vx_unmapped_rows(count)
% VX_UNMAPPED_ROWS  A channel map for data of a shape the device map does not fit.
%   MAP = VX_UNMAPPED_ROWS(COUNT) names COUNT rows Ch1, Ch2, ... with kind
%   'unknown', no unit and no known full scale (NaN), in the fields of
%   VX_MAP_ROWS.
  map = struct('labels', {arrayfun(@(k) sprintf('Ch%d', k), 1:count, 'UniformOutput', false)}, ...
               'kinds', {repmat({'unknown'}, 1, count)}, 'units', {repmat({''}, 1, count)}, ...
               'electrodes', NaN(1, count), 'sites', {repmat({''}, 1, count)}, 'gains', ones(1, count), 'full_scale', NaN(1, count));
end

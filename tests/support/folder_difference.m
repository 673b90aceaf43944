function problem = folder_difference(expected, actual)
% FOLDER_DIFFERENCE  How two FOLDER_SNAPSHOTs differ: '' when alike, else the paths that differ.
%   PROBLEM = FOLDER_DIFFERENCE(EXPECTED, ACTUAL) names the paths of
%   EXPECTED missing from ACTUAL, those ACTUAL has besides, and those whose
%   bytes differ (the first few of each).
  missing = setdiff(expected(:, 1), actual(:, 1));
  extra = setdiff(actual(:, 1), expected(:, 1));
  [common, a, b] = intersect(expected(:, 1), actual(:, 1));
  changed = common(~cellfun(@isequal, expected(a, 2), actual(b, 2)));
  parts = {};
  what = {'missing', 'besides', 'changed'; missing, extra, changed};
  for k = 1:3
    if ~isempty(what{2, k})
      shown = what{2, k}(1:min(4, end));
      parts{end + 1} = sprintf('%s: %s', what{1, k}, strjoin(reshape(shown, 1, []), ', ')); %#ok<AGROW>
    end
  end
  problem = strjoin(parts, '; ');
end

function code = docs_rewritten(code, keep_paths)
% DOCS_REWRITTEN  Documentation code as the documentation tests run it.
%   CODE = DOCS_REWRITTEN(CODE) makes two rewrites of a block of the
%   guide or an example of a function's help, and only these:
%     - addpath(...) statements are dropped: the test runner has put the
%       toolbox and the MEX files on the path already (kept by
%       DOCS_REWRITTEN(CODE, true), for code run in a new process)
%     - durations are shortened: the numbers given to vx_record, to
%       'Duration', to pause and to vx_signal_quality (seconds of the live
%       stream), and the times of an 'Annotations' cell {T1, TEXT; T2, TEXT},
%       are divided by one factor that makes the longest duration 1 s; code
%       whose longest duration is 1 s or less is left as it is
%   Each shortened number reads "N/LONGEST", so a failure shows both.
  if nargin < 2 || ~keep_paths
    code = regexprep(code, 'addpath\((?:[^()]|\([^()]*\))*\);?', '');
  end
  [durations, times] = duration_patterns();
  longest = 0;
  for p = 1:numel(durations)
    for hit = regexp(code, durations{p}, 'tokens')
      longest = max(longest, str2double(hit{1}{1}));
    end
  end
  if longest <= 1
    return;
  end
  patterns = [durations, times];
  for p = 1:numel(patterns)
    % Replaced from the last hit back, so earlier positions stay valid; the
    % last pattern matches one time per pass, so it runs until none is left.
    changed = true;
    while changed
      changed = false;
      extents = regexp(code, patterns{p}, 'tokenExtents');
      for k = numel(extents):-1:1
        span = extents{k}(1, :);
        number = code(span(1):span(2));
        if isempty(strfind(number, '/'))
          code = [code(1:span(1) - 1) sprintf('%s/%g', number, longest) code(span(2) + 1:end)];
        end
      end
    end
  end
end

function [durations, times] = duration_patterns()
  % Each finds one number, token 1: a duration, or a time within one.
  number = '(\d+(?:\.\d+)?)';
  durations = {['vx_record\(' number], ['''Duration'', ' number], ['(?<!\w)pause\(' number], ...
               ['vx_signal_quality\(' number]};
  times = {['''Annotations'', \{' number ','], ['''Annotations'', \{[^}]*?; *' number ',']};
end

function [stages, data, fresh] = scope_filter_apply(stages, data, fresh)
% SCOPE_FILTER_APPLY  Filter a block's lanes for display, carrying each lane's state.
%   [STAGES, DATA, FRESH] = SCOPE_FILTER_APPLY(STAGES, DATA, FRESH) runs
%   the rows of DATA (lanes-by-samples) through the stages of SCOPE_FILTER
%   in turn, each from the state the previous block left. A lane marked
%   FRESH (its first block, or the first after a break) starts from the
%   state of a filter that has long seen its first sample, so the trace
%   starts without the step a zero state would ring with. A lane whose
%   state is no longer finite (a NaN came in) comes back FRESH, to start
%   again at its next finite block.
  for k = 1:numel(stages)
    z = stages(k).z;
    if any(fresh)
      z(:, fresh) = resting(stages(k), data(fresh, 1));
    end
    [data, z] = filter(stages(k).b, stages(k).a, data, z, 2);
    stages(k).z = z;
  end
  if ~isempty(stages)
    fresh = false(size(fresh));
    for k = 1:numel(stages)
      fresh = fresh | any(~isfinite(stages(k).z), 1)';
    end
  end
end

% The transposed direct form's state after a constant input X for ever:
% its output is then the stage's gain at 0 Hz times X.
function z = resting(stage, x)
  b = stage.b;
  a = stage.a;
  gain = sum(b) / sum(a);
  z = [(b(2) - a(2) * gain) + (b(3) - a(3) * gain); b(3) - a(3) * gain] * x(:)';
end

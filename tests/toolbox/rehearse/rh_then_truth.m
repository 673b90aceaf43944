function rh_then_truth(name, varargin)
% RH_THEN_TRUTH  Run an example, then keep the simulated headset's truth.
%   RH_THEN_TRUTH(NAME, ARGS...) runs the example NAME(ARGS...) unchanged,
%   then saves what vx_sim says of every stream and of the schedule to
%   rehearsal-check.mat in the current folder, for the test to compute the
%   report's numbers again from them. Runs in a rehearsal's child.
  addpath(fullfile(fileparts(fileparts(fileparts(fileparts(mfilename('fullpath'))))), 'examples'));
  failure = [];
  try
    feval(name, varargin{:});
  catch err
    failure = err;
  end
  streams = vx_sim('streams');
  schedule = vx_sim('schedule');
  save('rehearsal-check.mat', 'streams', 'schedule');
  if ~isempty(failure)
    rethrow(failure);
  end
end

function [a, b, old] = interrupt_recordings()
% INTERRUPT_RECORDINGS  The recordings INTERRUPT_CHECKS saves: A and B in turn over a dataset of OLD.
%   A and B have the same channels (so the subject's electrodes are the
%   same after either) and differ in their samples and annotations; OLD,
%   run 1 of the dataset, lacks an electrode, which the first save adds.
  a = synthetic_recording(1, 250, [], zeros(0, 2), {0.2, 'a'});
  b = synthetic_recording(1.2, 250, [], [50 5], {0.4, 'b'; 0.9, 'b again'});
  old = synthetic_recording(0.5, 250, 5, zeros(0, 2), {0.1, 'old'});
end

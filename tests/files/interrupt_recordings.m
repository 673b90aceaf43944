function [a, b, old] = interrupt_recordings()
% INTERRUPT_RECORDINGS  The recordings INTERRUPT_CHECKS saves: A and B in turn over a dataset of OLD.
%   A, B and OLD, run 1 of the dataset, have the same channels (a
%   session's electrodes file describes every run of it, so runs beside
%   each other share their electrodes; each save writes the file again)
%   and differ in their samples and annotations.
  a = synthetic_recording(1, 250, [], zeros(0, 2), {0.2, 'a'});
  b = synthetic_recording(1.2, 250, [], [50 5], {0.4, 'b'; 0.9, 'b again'});
  old = synthetic_recording(0.5, 250, [], zeros(0, 2), {0.1, 'old'});
end

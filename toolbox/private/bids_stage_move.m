function bids_stage_move(stage, from, to, back)
% BIDS_STAGE_MOVE  Rename FROM to TO (a file or a folder) as a step of a staged save, undone if the save fails.
%   BIDS_STAGE_MOVE(STAGE, FROM, TO) renames FROM to TO in one step (over
%   a file TO) and notes it in STAGE's journal (BIDS_STAGE), so that
%   BIDS_STAGE_SETTLE renames TO back to FROM unless the save is committed.
%   BIDS_STAGE_MOVE(STAGE, FROM, TO, {A, B}) notes the rename of A to B as
%   the undoing instead: a file TO that FROM replaces is kept as A
%   (BIDS_STAGE_KEEP) and comes back from there.
%   The step is noted before the rename, so an interrupt between the two
%   cannot lose it; a step is undone only when FROM is gone, that is when
%   its rename took place. Raises 'vexora:file:writeFailed' when the rename
%   fails (a folder in the way, no permission).
  if nargin < 4
    back = {to, from};
  end
  stage.journal('moves') = [stage.journal('moves'); {from, to, back{1}, back{2}}];
  file_replace(from, to);
end

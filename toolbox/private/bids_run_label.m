function text = bids_run_label(root, run)
% BIDS_RUN_LABEL  The run entity's label of run RUN in the dataset ROOT.
%   TEXT = BIDS_RUN_LABEL(ROOT, RUN) is RUN zero-padded to two digits
%   ("01"), as MNE-BIDS names and looks for runs, unless ROOT already holds
%   a run named without the padding ("run-1", as the toolbox named runs
%   before): a run added to such a dataset follows its names, so one
%   dataset never names runs both ways.
  text = sprintf('%02d', run);
  if run < 10 && unpadded_runs(root)
    text = sprintf('%d', run);
  end
end

function found = unpadded_runs(root)
  % Every subject's eeg folder and every session's (dir in both MATLAB and
  % Octave: wildcards in the last part of a name only).
  found = false;
  folders = {};
  for subject = folders_in(root, 'sub-*')
    folders{end + 1} = fullfile(subject{1}, 'eeg'); %#ok<AGROW>
    for session = folders_in(subject{1}, 'ses-*')
      folders{end + 1} = fullfile(session{1}, 'eeg'); %#ok<AGROW>
    end
  end
  for k = 1:numel(folders)
    listing = dir(fullfile(folders{k}, '*_run-*'));
    if any(~cellfun(@isempty, regexp({listing.name}, '_run-[1-9]_', 'once')))
      found = true;
      return;
    end
  end
end

function folders = folders_in(folder, pattern)
  listing = dir(fullfile(folder, pattern));
  listing = listing([listing.isdir]);
  folders = {};
  if isempty(listing)
    return;
  end
  folders = reshape(fullfile(folder, {listing.name}), 1, []);
end

function bids_electrodes_apply(folder, place, stem, rows, extensions, model)
% BIDS_ELECTRODES_APPLY  Refuse a run that an electrodes file would describe wrongly.
%   BIDS_ELECTRODES_APPLY(FOLDER, PLACE, STEM, ROWS, EXTENSIONS, MODEL)
%   checks, before anything is written, that after the save of the run
%   STEM (its data files end in _eeg and one of EXTENSIONS) into the eeg
%   folder FOLDER every
%   data file in FOLDER has at most one electrodes file that applies to it
%   by BIDS's inheritance principle (a file applies to every data file
%   whose name holds all its entities), listing exactly its electrodes:
%   PLACE_electrodes.tsv, to be written with ROWS (its name, x, y, z), may
%   replace one there only when the electrodes are the same or the run is
%   the only one it applies to, and no other electrodes file may apply to
%   the run, nor this one to another file's runs. EEG-BIDS readers take an
%   electrodes file's rows by position, so one listing electrodes a run
%   does not have puts the wrong names at its channels. A conflict raises
%   'vexora:file:exists', with MODEL (the headset's model, letters and
%   digits) as the 'Acquisition' to give.
  own = [place '_electrodes.tsv'];
  listing = dir(fullfile(folder, '*_electrodes.tsv'));
  names = {listing.name};
  mine = entities(stem);
  ours = entities(place);
  remedy = sprintf(['save each headset''s runs of a session with ''Acquisition'', its model (''%s'' ' ...
                    'for this one), or into another session'], model);
  for k = 1:numel(names)
    theirs = entities(regexprep(names{k}, '_electrodes\.tsv$', ''));
    file = fullfile(folder, names{k});
    if strcmp(names{k}, own)
      [~, old] = bids_tsv_read(file);
      same = ~isempty(rows) && size(old, 1) == size(rows, 1) && all(strcmp(old(:, 1), rows(:, 1)));
      if ~same && (isempty(rows) || ~only_this_run(folder, theirs, stem, extensions))
        refuse(file, 'lists other electrodes than this run''s and applies to it', remedy);
      end
    elseif all(ismember(theirs, mine))
      refuse(file, 'applies to this run as well', remedy);
    elseif ~isempty(rows) && all(ismember(ours, theirs))
      refuse(file, sprintf('applies to runs that "%s" would describe as well', own), remedy);
    end
  end
end

function list = entities(name)
  % "sub-01_ses-1_acq-LYX" -> {'sub-01', 'ses-1', 'acq-LYX'}
  list = regexp(name, '[^_]+', 'match');
end

function alone = only_this_run(folder, theirs, stem, extensions)
  % Every data file the electrodes file applies to is the run STEM's.
  alone = true;
  for e = 1:numel(extensions)
    listing = dir(fullfile(folder, ['*_eeg' extensions{e}]));
    for k = 1:numel(listing)
      run = regexprep(listing(k).name, ['_eeg\' extensions{e} '$'], '');
      if ~strcmp(run, stem) && all(ismember(theirs, entities(run)))
        alone = false;
        return;
      end
    end
  end
end

function refuse(file, why, remedy)
  error('vexora:file:exists', ['"%s" %s (BIDS''s inheritance principle), and readers would give the run ' ...
        'electrodes it does not have: %s.'], file, why, remedy);
end

function changes = bids_dataset(root, subject, name)
% BIDS_DATASET  The dataset's own files that a save into ROOT writes, keeping what is there.
%   CHANGES = BIDS_DATASET(ROOT, SUBJECT, NAME) is an N-by-2 cell, one row
%   a file of ROOT and its new contents (uint8): dataset_description.json
%   (Name NAME, BIDSVersion, DatasetType "raw", GeneratedBy), README and
%   events.json (the events.tsv columns sample and trial_type described,
%   for every recording below) only when ROOT has none, and
%   participants.tsv with "sub-SUBJECT" added unless it is listed: the
%   file's other rows and columns stay as they were (a new row has "n/a"
%   in the other columns). Nothing is written here: the caller writes each
%   beside the dataset and renames it into place (VX_SAVE_BIDS).
  changes = cell(0, 2);
  description = fullfile(root, 'dataset_description.json');
  if exist(description, 'file') ~= 2
    d = struct('Name', name, 'BIDSVersion', '1.8.0', 'DatasetType', 'raw', ...
               'GeneratedBy', {{struct('Name', 'vx toolbox', 'Description', ...
                                       'vx_save_bids: recordings from Vexora headsets')}});
    changes(end + 1, :) = {description, text_utf8([text_json(d) sprintf('\n')])};
  end
  readme = fullfile(root, 'README');
  if exist(readme, 'file') ~= 2
    changes(end + 1, :) = {readme, text_utf8(sprintf(['%s\n\nEEG recordings from Vexora headsets, ' ...
                           'written by the vx toolbox (vx_save_bids).\n'], name))};
  end
  events = fullfile(root, 'events.json');
  if exist(events, 'file') ~= 2
    columns = struct('sample', struct('Description', ['The onset as a position in the data file, counted ' ...
                     'from 0 at its first sample (onset times the sampling frequency).']), ...
                     'trial_type', struct('Description', ['The annotation''s text; rows whose text starts ' ...
                     'with "BAD" cover positions without samples (lost samples, a reconnect gap, the end ' ...
                     'padding of an EDF+ file), which the data file holds as 0.']));
    changes(end + 1, :) = {events, text_utf8([text_json(columns) sprintf('\n')])};
  end
  participants = fullfile(root, 'participants.tsv');
  id = ['sub-' subject];
  if exist(participants, 'file') == 2
    [header, rows] = bids_tsv_read(participants);
    column = find(strcmp(header, 'participant_id'), 1);
    if isempty(column)
      error('vexora:file:badFormat', '"%s" has no participant_id column.', participants);
    end
    if any(strcmp(rows(:, column), id))
      return;
    end
    row = repmat({'n/a'}, 1, numel(header));
    row{column} = id;
    rows(end + 1, :) = row;
  else
    header = {'participant_id'};
    rows = {id};
  end
  changes(end + 1, :) = {participants, text_utf8(text_tsv(header, rows))};
end

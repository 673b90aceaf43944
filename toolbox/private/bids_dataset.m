function written = bids_dataset(root, subject, name)
% BIDS_DATASET  Make ROOT a BIDS dataset, or extend it, keeping what is there.
%   WRITTEN = BIDS_DATASET(ROOT, SUBJECT, NAME) writes dataset_description.json
%   (Name NAME, BIDSVersion, DatasetType "raw", GeneratedBy), README and
%   events.json (the events.tsv columns sample and trial_type described,
%   for every recording below) only when ROOT has none, and adds "sub-SUBJECT" to participants.tsv unless
%   it is listed: the file's other rows and columns stay as they were (a
%   new row has "n/a" in the other columns). Returns the files written.
  written = {};
  description = fullfile(root, 'dataset_description.json');
  if exist(description, 'file') ~= 2
    d = struct('Name', name, 'BIDSVersion', '1.8.0', 'DatasetType', 'raw', ...
               'GeneratedBy', {{struct('Name', 'vx toolbox', 'Description', ...
                                       'vx_save_bids: recordings from Vexora headsets')}});
    file_write_atomic(description, file_utf8([json_text(d) sprintf('\n')]));
    written{end + 1} = description;
  end
  readme = fullfile(root, 'README');
  if exist(readme, 'file') ~= 2
    file_write_atomic(readme, file_utf8(sprintf(['%s\n\nEEG recordings from Vexora headsets, written by ' ...
                      'the vx toolbox (vx_save_bids).\n'], name)));
    written{end + 1} = readme;
  end
  events = fullfile(root, 'events.json');
  if exist(events, 'file') ~= 2
    columns = struct('sample', struct('Description', ['The onset as a position in the data file, counted ' ...
                     'from 0 at its first sample (onset times the sampling frequency).']), ...
                     'trial_type', struct('Description', ['The annotation''s text; rows whose text starts ' ...
                     'with "BAD" cover positions without samples (lost samples, a reconnect gap, the end ' ...
                     'padding of an EDF+ file), which the data file holds as 0.']));
    file_write_atomic(events, file_utf8([json_text(columns) sprintf('\n')]));
    written{end + 1} = events;
  end
  participants = fullfile(root, 'participants.tsv');
  id = ['sub-' subject];
  if exist(participants, 'file') == 2
    [header, rows] = tsv_read(participants);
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
  file_write_atomic(participants, file_utf8(tsv_text(header, rows)));
  written{end + 1} = participants;
end

function labels = check_labels(fname, labels, name)
% CHECK_LABELS  Check the form of a montage's electrode labels.
%   LABELS = CHECK_LABELS(FNAME, LABELS, NAME) returns LABELS as a 1-by-N
%   cell of char rows (an empty LABELS as a 1-by-0 cell: the device's own
%   sites), or raises
%   'vexora:mex:invalidArgument' naming FNAME unless every label is 1 to 12
%   printable ASCII characters (codes 32 to 126) without a leading or
%   trailing space, and no two are the same in any letter case nor the
%   label of another row of the map (AccX ... GyroZ, Counter). A file's
%   header holds each EEG label behind "EEG " in a 16-character field, and
%   labels are matched in any letter case (VX_SET_CHANNEL). The count
%   against the headset's electrodes is the caller's to check. Messages
%   call the argument NAME ('LABELS' when not given).
  if nargin < 3
    name = 'LABELS';
  end
  if isa(labels, 'string')
    labels = cellstr(labels);
  end
  if isempty(labels)
    labels = cell(1, 0);
    return;
  end
  if ~iscell(labels) || ~all(cellfun(@(t) ischar(t) && (isrow(t) || isempty(t)), labels(:)'))
    check_misuse(fname, '%s must be a cell array of texts, one per electrode.', name);
  end
  labels = reshape(labels, 1, []);
  for k = 1:numel(labels)
    t = labels{k};
    if isempty(t) || numel(t) > 12 || any(t < 32 | t > 126) || t(1) == ' ' || t(end) == ' '
      check_misuse(fname, ['label %d must be 1 to 12 printable ASCII characters without ' ...
                'leading or trailing spaces (a file header holds it behind "EEG ").'], k);
    end
  end
  reserved = {'AccX', 'AccY', 'AccZ', 'GyroX', 'GyroY', 'GyroZ', 'Counter'};
  lowered = lower(labels);
  if numel(unique(lowered)) ~= numel(labels) || any(ismember(lowered, lower(reserved)))
    check_misuse(fname, ['%s must name each electrode differently (in any letter case) ' ...
              'and apart from the rows %s.'], name, strjoin(reserved, ', '));
  end
end

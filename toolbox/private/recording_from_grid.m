function recording = recording_from_grid(grid, rate, notes, channels, start_time, device, modulus)
% RECORDING_FROM_GRID  A recording struct from a continuous file's grid and its marks.
%   RECORDING = RECORDING_FROM_GRID(GRID, RATE, NOTES, CHANNELS, START_TIME,
%   DEVICE, MODULUS) takes the channels-by-N values of positions 0 .. N - 1,
%   the file's annotations NOTES (struct of rows: onset s, duration s,
%   text), the channel map, the start and the device, and leaves out the
%   positions the writer filled: those under a mark of lost samples or a
%   gap (RECORDING_MARKS), counted in drops and listed in gaps, as VX_LOAD
%   returns them. A counter row stored modulo MODULUS is unwrapped
%   (RECORDING_COUNTER_UNWRAP; MODULUS [] for a counter stored whole). Ordinary annotations are returned as annotations.
  total = size(grid, 2);
  keep = true(1, total);
  lost = 0;
  kinds = reshape(recording_marks('kind', notes.text), 1, []);
  for k = find(ismember(kinds, {'lost', 'gap'}))
    from = round(notes.onset(k) * rate);
    span = from + 1:min(total, from + round(notes.duration(k) * rate));
    if strcmp(kinds{k}, 'lost')
      lost = lost + numel(span);
    elseif ~strcmp(kinds{k}, 'gap')
      continue;
    end
    keep(span(span >= 1)) = false;
  end
  sample = find(keep) - 1;
  if all(keep)
    data = grid;   % nothing left out: no copy made
  else
    data = grid(:, keep);
  end
  for k = find(strcmp(channels.kinds, 'counter') & ~isempty(modulus))
    data(k, :) = recording_counter_unwrap(data(k, :), sample, modulus);
  end
  plain = strcmp(kinds, '');
  gaps = strcmp(kinds, 'gap');
  recording = struct();
  recording.data = data;
  recording.time = sample / rate;
  recording.sample = sample;
  recording.rate = rate;
  recording.channels = channels;
  recording.annotations = struct('onset', notes.onset(plain), 'sample', round(notes.onset(plain) * rate), ...
                                 'text', {notes.text(plain)});
  recording.start_time = start_time;
  recording.device = device;
  recording.drops = struct('chunks', NaN, 'samples', lost, 'discarded_at_stop', NaN);
  recording.gaps = struct('onset', notes.onset(gaps), 'duration', notes.duration(gaps), ...
                          'samples', round(notes.duration(gaps) * rate), 'text', {notes.text(gaps)});
  changed = ismember(kinds, {'clipped', 'nan'});
  recording.clipped = struct('onset', notes.onset(changed), 'duration', notes.duration(changed), ...
                             'text', {notes.text(changed)});
  if isempty(sample)
    recording.duration = 0;
  else
    recording.duration = (sample(end) + 1) / rate;
  end
end

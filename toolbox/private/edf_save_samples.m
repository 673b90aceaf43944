function edf_save_samples(w, recording, sample)
% EDF_SAVE_SAMPLES  Append a whole recording's samples to the writer W, its gaps marked as gaps.
%   EDF_SAVE_SAMPLES(W, RECORDING, SAMPLE) appends RECORDING.data at the
%   positions SAMPLE. A run of positions without samples that starts at one
%   of RECORDING.gaps is filled as a gap (EDF_STREAM_GAP: "BAD reconnect
%   gap: T s"), as the recorder wrote it; every other run the writer fills
%   as lost samples, its own mark for a jump (RECORDING_FILLS).
  fills = recording_fills(recording);
  from = 1;
  for k = find(strcmp(fills.kind, 'gap'))
    upto = max([0, find(sample < fills.first(k), 1, 'last')]);
    edf_stream_append(w, recording.data(:, from:upto), sample(from:upto));
    edf_stream_gap(w, fills.count(k), fills.text{k});
    from = upto + 1;
  end
  edf_stream_append(w, recording.data(:, from:end), sample(from:end));
end

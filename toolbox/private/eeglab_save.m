function info = eeglab_save(recording, temp, filename)
% EEGLAB_SAVE  Write a recording as an EEGLAB dataset (.set): the EEG structure of VX_TO_EEGLAB.
%   INFO = EEGLAB_SAVE(RECORDING, TEMP, FILENAME) saves the structure, with
%   filename, filepath and saved set for FILENAME, as the variable "EEG" of
%   a MAT-file version 7 at TEMP (vx_save renames it over FILENAME), the
%   data inside it as doubles (no .fdt file), reads it back and compares it.
%   INFO as VX_SAVE describes it.
  if isempty(recording.sample)
    check_misuse('', 'A recording without samples cannot be stored as an EEGLAB dataset.');
  end
  EEG = eeglab_dataset(recording);
  [folder, name, extension] = fileparts(filename);
  EEG.filename = [name extension];
  EEG.filepath = folder;
  EEG.saved = 'yes';
  try
    save(temp, 'EEG', '-v7');
    stored = load(temp);
  catch err
    error('vexora:file:writeFailed', 'Cannot write "%s": %s', filename, strrep(err.message, temp, filename));
  end
  if ~isfield(stored, 'EEG') || ~file_same(stored.EEG, EEG)
    error('vexora:file:writeFailed', 'Cannot write "%s": the file read back differs (disk full?).', filename);
  end
  fills = recording_fills(recording);
  count = EEG.nbchan;
  info = struct('format', 'EEGLAB dataset (MAT v7, double)', 'quantisation', zeros(1, count), ...
                'physical_min', min(EEG.data, [], 2)', 'physical_max', max(EEG.data, [], 2)', ...
                'digital_min', NaN(1, count), 'digital_max', NaN(1, count), 'counter_modulus', NaN, ...
                'record_duration', NaN, 'samples_per_record', NaN, 'records', NaN, ...
                'lost_samples', sum(fills.count(strcmp(fills.kind, 'lost'))), ...
                'gap_samples', sum(fills.count(strcmp(fills.kind, 'gap'))), 'padding_samples', 0, ...
                'clipped_samples', zeros(1, count), 'nan_samples', zeros(1, count), 'failed', false);
end

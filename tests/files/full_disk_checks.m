function failed = full_disk_checks(mex_dir, disk, out)
% FULL_DISK_CHECKS  Recordings into a disk that is full, or fills while they run.
%   FAILED = FULL_DISK_CHECKS(MEX_DIR, DISK, OUT) runs where DISK is a small
%   empty tmpfs of its own (the caller mounts it inside a private mount
%   namespace: unshare -rm). For each case it fills DISK with a filler file
%   until a write fails, gives back as many bytes as the case leaves free,
%   and records from the simulated headset with vx_record into DISK:
%     no room                the open fails with the identifier vx_record's
%                            help lists, no file is left, and once the
%                            filler is gone the same call succeeds
%     room for the header    no whole record fits: the recording ends as a
%                            file error and no file is left (a file of no
%                            records is refused by readers)
%     full mid-recording     the recording ends as a file error; the file
%                            holds whole records only, its header counts
%                            them, and they hold the samples recorded, as
%                            the recording in memory has them
%   In every case nothing but the filler and the file is left on DISK. The
%   files a case keeps are copied to OUT as full-*.EXT for the readers
%   (MNE-Python, BioSig, EDFlib, as they lie). Prints one PASS/FAIL line per
%   check, closes with "full: N passed, N failed" and returns N failed.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(mex_dir);
  quiet = warning('off', 'all');
  % what, bytes left free, device, rate, file, seconds
  cases = {
    'no room',             0,          'TERN-3F1A', 250,  'full-retry.edf', 2
    'room for the header', 20 * 1024,  'LYX-91E4',  1000, 'header.bdf',     3
    'full mid-recording',  400 * 1024, 'LYX-91E4',  1000, 'full-mid.bdf',   20
    'full mid-recording',  400 * 1024, 'LYX-91E4',  1000, 'full-mid.edf',   20
  };
  checks = cell(0, 2);
  filler = fullfile(disk, 'filler');
  for k = 1:size(cases, 1)
    [kind, free, device, rate, name, seconds] = cases{k, :};
    what = sprintf('%s (%s)', kind, name);
    file = fullfile(disk, name);
    fill_up(filler, free);
    vx_connect(device);
    vx_set_sample_rate(rate);
    switch kind
      case 'no room'
        [rec, err] = record(file, seconds);
        checks(end + 1, :) = {[what ': the open fails'], mismatch(isempty(rec), true)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': with vexora:file:writeFailed, as vx_record''s help says'], ...
                              mismatch(err.identifier, 'vexora:file:writeFailed')}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': which vx_record''s help lists'], ...
                              mismatch(~isempty(strfind(help_text('vx_record'), 'vexora:file:writeFailed')), true)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': no file is left'], stray(disk, {'filler'})}; %#ok<AGROW>
        delete(filler);
        [rec, err] = record(file, seconds);
        checks(end + 1, :) = {[what ': once there is room, the same call succeeds'], ...
                              mismatch(isempty(err) && strcmp(rec.ended.reason, 'duration'), true)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': the retry''s file holds what was recorded'], same_samples(file, rec)}; %#ok<AGROW>
        copyfile(file, out);
      case 'room for the header'
        rec = record(file, seconds);
        checks(end + 1, :) = {[what ': the recording ends as a file error'], ended_by_file(rec)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': samples arrived meanwhile'], mismatch(rec.samples > 0, true)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': RECORDING.file is '''' and its file_info says removed'], ...
                              mismatch({rec.file, rec.file_info.removed, rec.file_info.records}, {'', true, 0})}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': no file is left'], stray(disk, {'filler'})}; %#ok<AGROW>
      otherwise
        rec = record(file, seconds);
        checks(end + 1, :) = {[what ': the recording ends as a file error'], ended_by_file(rec)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': only whole records, the header counting them'], whole_records(file)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': RECORDING.file_info counts them'], ...
                              mismatch(rec.file_info.records, header_records(file))}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': they hold the samples recorded'], same_samples(file, rec)}; %#ok<AGROW>
        checks(end + 1, :) = {[what ': nothing else is left (no sidecar)'], stray(disk, {'filler', name})}; %#ok<AGROW>
        copyfile(file, out);
    end
    vx_close();
    file_remove(file);
    file_remove(filler);
  end
  warning(quiet);
  failed = 0;
  for k = 1:size(checks, 1)
    if isempty(checks{k, 2})
      fprintf('PASS full: %s\n', checks{k, 1});
    else
      failed = failed + 1;
      fprintf('FAIL full: %s\n    %s\n', checks{k, 1}, checks{k, 2});
    end
  end
  fprintf('full: %d passed, %d failed\n', size(checks, 1) - failed, failed);
end

function [rec, err] = record(file, seconds)
  rec = [];
  err = [];
  try
    rec = vx_record(seconds, 'File', file, 'Progress', false, 'KeepData', true);
  catch caught
    err = caught;
  end
end

function fill_up(filler, free)
  % Writes until the disk refuses, then gives back FREE bytes.
  fid = fopen(filler, 'w');
  block = zeros(1, 65536, 'uint8');
  while fwrite(fid, block, 'uint8') == numel(block) && fflush(fid) == 0
  end
  fclose(fid);
  listing = dir(filler);
  vx_core_mex('truncate_file', struct('path', filler, 'size_bytes', max(0, listing.bytes - free)));
end

function problem = ended_by_file(rec)
  problem = mismatch({rec.ended.reason, rec.ended.identifier}, {'file error', 'vexora:file:writeFailed'});
end

function problem = stray(disk, allowed)
  listing = dir(disk);
  names = setdiff({listing.name}, [{'.', '..'}, allowed]);
  problem = '';
  if ~isempty(names)
    problem = ['left on the disk: ' strjoin(names, ', ')];
  end
end

function [records, header_bytes, record_bytes, bytes] = header_records(file)
  % Read by the format's byte positions, independently of the toolbox.
  fid = fopen(file, 'r');
  bytes = fread(fid, Inf, 'uint8=>uint8');
  fclose(fid);
  head = char(bytes(1:256)');
  header_bytes = str2double(head(185:192));
  records = str2double(head(237:244));
  ns = str2double(head(253:256));
  signals = char(bytes(257:header_bytes)');
  per_record = str2double(cellstr(reshape(signals(ns * 216 + 1:ns * 224), 8, ns)'));
  record_bytes = (2 + (bytes(1) == 255)) * sum(per_record);
end

function problem = whole_records(file)
  [records, header_bytes, record_bytes, bytes] = header_records(file);
  problem = '';
  if ~(records >= 1 && numel(bytes) == header_bytes + records * record_bytes)
    problem = sprintf('%d bytes: a header of %d and %d records of %d', numel(bytes), header_bytes, records, ...
                      record_bytes);
  end
end

function problem = same_samples(file, rec)
  back = vx_load(file);
  n = numel(back.sample);
  problem = '';
  if n == 0 || n > numel(rec.sample) || ~isequal(back.sample, rec.sample(1:n))
    problem = sprintf('the file holds %d samples, the recording %d', n, numel(rec.sample));
  elseif max(max(abs(back.data - rec.data(:, 1:n)))) > 0.2
    problem = 'the values differ beyond the file''s steps';
  end
end

function text = help_text(name)
  text = evalc(['help ' name]);
end

function file_remove(file)
  if exist(file, 'file') == 2
    delete(file);
  end
end

function problem = mismatch(actual, expected)
  problem = '';
  if ~isequal(actual, expected)
    problem = sprintf('%s, expected %s', disp_text(actual), disp_text(expected));
  end
end

function text = disp_text(value)
  text = strtrim(evalc('disp(value)'));
end

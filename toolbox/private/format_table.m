function formats = format_table(use)
% FORMAT_TABLE  The formats a recording is kept in, one row each.
%   FORMATS = FORMAT_TABLE() is a struct array, one element a format:
%     extension   the file name's ending, in lower case
%     name        the format's name in messages
%     save        @(RECORDING, FILENAME, OPTIONS): writes the file (and its
%                 companions) whole or not at all; returns the writer's INFO
%     load        @(FILENAME): the recording the file holds
%     live        true where vx_record writes the file as it records, and so
%                 where vx_repair mends a file cut short
%     bids        the format's name in vx_save_bids' 'Format'; '' where BIDS
%                 does not take it
%     companions  the endings of the files written beside it
%   FORMATS = FORMAT_TABLE(USE) is the rows for USE: 'any', 'live' or 'bids'
%   (a BIDS name).
%   vx_save, vx_load, vx_record, vx_save_bids and vx_repair walk this table
%   and build their messages from it: adding a format is one row here and
%   its two functions.
  rows = {
  % extension  name           save                                    load          live   bids           companions
    '.edf',    'EDF+',        @(r, f, o) whole(f, @(t) edf_save(r, t, f, false, o)), @edf_read, true, 'EDF', {}
    '.bdf',    'BDF+',        @(r, f, o) whole(f, @(t) edf_save(r, t, f, true, o)),  @edf_read, true, 'BDF', {}
    '.vhdr',   'BrainVision', @(r, f, o) bv_save(r, f),                           @bv_read,  false, 'BrainVision', {'.vmrk', '.eeg'}
    '.set',    'EEGLAB',      @(r, f, o) whole(f, @(t) eeglab_save(r, t, f)),     @eeglab_read, false, '', {'.fdt'}
    '.mat',    'MAT',         @(r, f, o) whole(f, @(t) mat_save(r, t, f)),        @mat_read, false, '', {}
  };
  formats = cell2struct(rows, {'extension', 'name', 'save', 'load', 'live', 'bids', 'companions'}, 2);
  if nargin > 0 && strcmp(use, 'live')
    formats = formats([formats.live]);
  elseif nargin > 0 && strcmp(use, 'bids')
    formats = formats(~cellfun(@isempty, {formats.bids}));
  end
end

function info = whole(filename, write)
  % Written to a temporary file beside it and renamed over it once complete.
  temp = file_temp(filename);
  cleanup = onCleanup(@() file_discard(temp));
  info = write(temp);
  file_replace(temp, filename);
end

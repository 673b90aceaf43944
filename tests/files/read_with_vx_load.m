function read_with_vx_load(folder, names)
% READ_WITH_VX_LOAD  What vx_load reads from files other programs wrote, for check_encodings.py.
%   READ_WITH_VX_LOAD(FOLDER, NAMES) loads FOLDER/NAME.edf for each NAME
%   and writes FOLDER/NAME.vx.txt (UTF-8 lines: "warning ID" for each
%   warning vx_load gave, "rate R", "channel LABEL UNIT KIND",
%   "annotation ONSET TEXT", tab-separated) and FOLDER/NAME.vx.f64 (the
%   samples, channel after channel, little-endian float64).
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'toolbox'));
  for k = 1:numel(names)
    base = fullfile(folder, names{k});
    lastwarn('');
    rec = vx_load([base '.edf']);
    [~, id] = lastwarn();
    lines = {};
    if ~isempty(id)
      lines{end + 1} = sprintf('warning\t%s', id);
    end
    lines{end + 1} = sprintf('rate\t%.17g', rec.rate);
    for c = 1:numel(rec.channels.labels)
      lines{end + 1} = sprintf('channel\t%s\t%s\t%s', rec.channels.labels{c}, rec.channels.units{c}, ...
                               rec.channels.kinds{c});
    end
    for a = 1:numel(rec.annotations.onset)
      lines{end + 1} = sprintf('annotation\t%.17g\t%s', rec.annotations.onset(a), rec.annotations.text{a});
    end
    text = sprintf('%s\n', lines{:});
    fid = fopen([base '.vx.txt'], 'w');
    fwrite(fid, unicode2native(text, 'UTF-8'), 'uint8');
    fclose(fid);
    fid = fopen([base '.vx.f64'], 'w', 'ieee-le');
    fwrite(fid, rec.data', 'float64');
    fclose(fid);
  end
end

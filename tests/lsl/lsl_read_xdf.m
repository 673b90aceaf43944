function streams = lsl_read_xdf(xdf, prefix, raw)
% LSL_READ_XDF  The streams of an XDF file as pyxdf reads them (xdf_streams.py).
%   STREAMS = LSL_READ_XDF(XDF, PREFIX) runs pyxdf (clock synchronisation
%   and dejitter on) with its files under PREFIX; LSL_READ_XDF(XDF, PREFIX,
%   true) leaves the stamps undejittered. Each element: name, type, stamps,
%   values (channels-by-samples) or texts, and header (an N-by-2 cell of
%   the stream header's paths and texts, in the file's order).
  if nargin < 3
    raw = false;
  end
  f = lsl_fixture();
  here = fileparts(mfilename('fullpath'));
  mode = '';
  if raw
    mode = ' raw';
  end
  [code, out] = system(sprintf('PYTHONPATH=''%s'' /usr/bin/python3 ''%s'' ''%s'' ''%s''%s 2>&1', ...
                               fullfile(f.tools, 'pyxdf', 'src'), fullfile(here, 'xdf_streams.py'), xdf, prefix, mode));
  if code ~= 0
    error('lsl:pyxdf', 'pyxdf could not read %s: %s', xdf, out);
  end
  count = str2double(fileread([prefix '.count']));
  streams = struct('name', {}, 'type', {}, 'stamps', {}, 'values', {}, 'texts', {}, 'header', {});
  for n = 1:count
    info = strsplit(strtrim(fileread(sprintf('%s.%d.info', prefix, n))), sprintf('\t'));
    s = struct('name', info{1}, 'type', info{2}, 'stamps', zeros(1, 0), 'values', [], 'texts', {cell(1, 0)}, ...
               'header', {read_header(sprintf('%s.%d.header', prefix, n))});
    values = sprintf('%s.%d.values', prefix, n);
    if exist(values, 'file')
      handle = fopen(values, 'r');
      rows = fread(handle, [str2double(info{3}) + 1, Inf], 'double');
      fclose(handle);
      s.stamps = rows(1, :);
      s.values = rows(2:end, :);
    else
      m = lsl_read_markers(sprintf('%s.%d.markers', prefix, n));
      s.stamps = m.stamps;
      s.texts = m.texts;
    end
    streams(end + 1) = s; %#ok<AGROW>
  end
end

function header = read_header(path)
  lines = strsplit(fileread(path), sprintf('\n'));
  lines = lines(~cellfun(@isempty, lines));
  header = cell(numel(lines), 2);
  for k = 1:numel(lines)
    tab = find(lines{k} == sprintf('\t'), 1);
    header(k, :) = {lines{k}(1:tab - 1), lines{k}(tab + 1:end)};
  end
end

function info = bv_save(recording, filename)
% BV_SAVE  Write a recording as BrainVision: header (.vhdr), markers (.vmrk), data (.eeg).
%   INFO = BV_SAVE(RECORDING, FILENAME) writes FILENAME (the .vhdr) and,
%   beside it with the same name, the .vmrk and .eeg files, from RECORDING,
%   which has passed RECORDING_CHECK; INFO as VX_SAVE describes it. The
%   data are the recording's continuous grid from position 0 (RECORDING_GRID)
%   as IEEE float32, multiplexed (all channels of one position together),
%   little-endian, in the channels' units; NaN and +-Inf are stored as such.
%   The counter is stored modulo 2^24, which float32 holds exactly. Each
%   file is written under a temporary name first; once all three are
%   written they are renamed over their names in one step each, the header
%   last, so a failed write leaves the files that were there as they were.
%   Each stream's clock fit is a line of the header's [Comment] section
%   ("Clock fit at 12.340000 s: drift ..."), which BV_READ reads back.
%   BV_LAYOUT names the header's keys and marker types.
  [folder, name] = fileparts(filename);
  base = fullfile(folder, name);
  layout = bv_layout();
  [grid, ~] = recording_grid(recording);
  if isempty(grid)
    check_misuse('', 'A recording without samples cannot be stored as BrainVision.');
  end
  counter = strcmp(recording.channels.kinds, 'counter');
  grid(counter, :) = mod(round(grid(counter, :)), layout.counter_modulus);
  values = single(grid);
  bytes = typecast(values(:), 'uint8');
  [~, ~, endian] = computer();
  if endian ~= 'L'
    bytes = reshape(flipud(reshape(bytes, 4, [])), [], 1);
  end

  names = struct('eeg', [name '.eeg'], 'vmrk', [name '.vmrk']);
  header = header_text(recording, names, layout);
  markers = marker_text(recording, names, layout);
  targets = {[base '.eeg'], [base '.vmrk'], filename};
  contents = {bytes, text_utf8(markers), text_utf8(header)};
  temps = cellfun(@file_temp, targets, 'UniformOutput', false);
  cleanup = onCleanup(@() discard_all(temps));
  for k = 1:3
    file_write_bytes(temps{k}, contents{k}, targets{k});
  end
  for k = 1:3
    file_replace(temps{k}, targets{k});
  end

  fills = recording_fills(recording);
  count = size(grid, 1);
  % each row's largest finite value (max leaves NaN out); a copy without
  % the infinities only for a row that holds one
  peak = max(abs(grid), [], 2);
  for k = find(isinf(peak))'
    row = abs(grid(k, :));
    peak(k) = max([0, row(isfinite(row))]);
  end
  peak(isnan(peak)) = 0;   % a row of NaN alone
  step = double(eps(single(peak')));
  step(counter) = 1;
  info = struct('format', 'BrainVision (IEEE float32)', 'quantisation', step, ...
                'physical_min', min(grid, [], 2)', 'physical_max', max(grid, [], 2)', ...
                'digital_min', NaN(1, count), 'digital_max', NaN(1, count), ...
                'counter_modulus', layout.counter_modulus, 'record_duration', NaN, 'samples_per_record', NaN, ...
                'records', NaN, 'lost_samples', sum(fills.count(strcmp(fills.kind, 'lost'))), ...
                'gap_samples', sum(fills.count(strcmp(fills.kind, 'gap'))), 'padding_samples', 0, ...
                'clipped_samples', zeros(1, count), 'nan_samples', zeros(1, count), 'failed', false);
end

function text = header_text(recording, names, layout)
  nl = layout.newline;
  c = recording.channels;
  units = recording_channel_types('brainvision_unit', c.units);
  lines = {layout.header_title
           '; written by the vx toolbox (vx_save)'
           ''
           '[Common Infos]'
           'Codepage=UTF-8'
           ['DataFile=' names.eeg]
           ['MarkerFile=' names.vmrk]
           'DataFormat=BINARY'
           'DataOrientation=MULTIPLEXED'
           sprintf('NumberOfChannels=%d', numel(c.labels))
           ['SamplingInterval=' sprintf('%.12g', 1e6 / recording.rate)]
           ''
           '[Binary Infos]'
           'BinaryFormat=IEEE_FLOAT_32'
           ''
           '[Channel Infos]'
           '; Ch<number>=<name>,<reference>,<resolution>,<unit>'};
  for k = 1:numel(c.labels)
    lines{end + 1} = sprintf('Ch%d=%s,,1,%s', k, bv_escape(c.labels{k}), units{k}); %#ok<AGROW>
  end
  % How the events were placed is metadata, not a marker: the header's free
  % comment holds it, where readers show no event.
  if isfield(recording, 'clock_fit') && ~isempty(recording.clock_fit) ...
     && recording_marks('clock_complete', recording.clock_fit)
    lines(end + 1:end + 3) = {''; '[Comment]'; '; each stream''s clock fit, from the onset (s) of the stream it fits'};
    for k = 1:numel(recording.clock_fit)
      fit = recording.clock_fit(k);
      lines{end + 1} = sprintf('%s at %.6f s: %s', layout.clock_fit, fit.onset, ...
                               regexprep(recording_marks('clock', fit), '^[^:]*: ', '')); %#ok<AGROW>
    end
  end
  text = [strjoin(lines', nl) nl];
end

function text = marker_text(recording, names, layout)
  nl = layout.newline;
  rate = recording.rate;
  notes = recording.annotations;
  fills = recording_fills(recording);
  % position (1-based), points, type, description; the segment first
  onsets = double(notes.onset(:)');
  positions = [1, max(0, round(onsets * rate)) + 1, fills.first + 1];
  points = [1, ones(1, numel(onsets)), fills.count];
  % the types as codes into a char matrix of LAYOUT's names and the texts
  % joined once, with where each starts: no cell of one entry per marker
  % is made or gathered
  codes = [1, 2 * ones(1, numel(onsets)), 3 * ones(1, numel(fills.first))];
  types = {layout.segment, layout.comment, layout.bad};
  type_table = char(types);
  type_lengths = cellfun('length', types);
  joined = ['' notes.text{:} fills.text{:}];
  lengths = [0, cellfun('length', reshape(notes.text, 1, [])), cellfun('length', fills.text)];
  from = cumsum(lengths) - lengths;   % where each text starts in JOINED, from 0
  [~, order] = sort(positions(2:end));
  order = [1, order + 1];
  lines = {layout.marker_title
           ''
           '[Common Infos]'
           'Codepage=UTF-8'
           ['DataFile=' names.eeg]
           ''
           '[Marker Infos]'
           '; Mk<number>=<type>,<description>,<position>,<points>,<channel number>,<date>'};
  % The markers' lines in blocks of BLOCK, each made at once with no text
  % made per marker: the index arrays of one block (a few MB) stay in the
  % processor's cache, those of a section of 100000 markers (tens of MB)
  % would not, and the cost would grow faster than the markers (8192 was
  % the fastest of 1024 to 16384). The segment's line carries the date.
  m = numel(order);
  date = '';
  if isfinite(recording.start_time)
    date = [',' stamp(recording.start_time)];
  end
  block = 8192;
  parts = cell(1, ceil(m / block));
  for b = 1:numel(parts)
    at = (b - 1) * block + 1:min(m, b * block);
    rows = order(at);
    ends = '';
    if b == 1
      ends = {date, [numel(date), zeros(1, numel(at) - 1)]};
    end
    parts{b} = file_join(numel(at), 'Mk', number_texts('%d', at), '=', ...
                         coded(type_table, type_lengths, codes(rows)), ',', ...
                         escaped(gathered(joined, from(rows), lengths(rows)), lengths(rows)), ',', ...
                         number_texts('%d', positions(rows)), ',', number_texts('%d', points(rows)), ',0', ends, nl);
  end
  text = [strjoin(lines', nl) nl parts{:}];
end

function column = coded(table, lengths, codes)
  % The names of CODES as a column of FILE_JOIN, from the char matrix
  % TABLE of the names (a row each, LENGTHS long): its rows of CODES, their
  % padding dropped.
  chars = table(codes, :)';
  keep = bsxfun(@le, (1:size(table, 2))', lengths(codes));
  column = {reshape(chars(keep), 1, []), lengths(codes)};
end

function chars = gathered(joined, from, lengths)
  % The pieces of JOINED that start after FROM (from 0) and are LENGTHS
  % long, one after the other: a slice when they lie so in JOINED, else one
  % index made by a step at each piece's first char.
  if isempty(from)
    chars = '';
  elseif all(from(2:end) == from(1:end - 1) + lengths(1:end - 1))
    chars = joined(from(1) + 1:from(end) + lengths(end));
  else
    full = lengths > 0;
    from = from(full);
    lengths = lengths(full);
    steps = ones(1, sum(lengths));
    steps(cumsum(lengths) - lengths + 1) = from + 1 - [0, from(1:end - 1) + lengths(1:end - 1)];
    chars = joined(cumsum(steps));
  end
end

function column = escaped(joined, lengths)
  % BV_ESCAPE over the texts joined, as a column of FILE_JOIN: each comma
  % becomes two characters.
  commas = cumsum([0, joined == ',']);
  last = cumsum(lengths);
  column = {bv_escape(joined), lengths + commas(last + 1) - commas(last - lengths + 1)};
end

function text = stamp(unix_time)
  % YYYYMMDDhhmmssuuuuuu, UTC, to the microsecond.
  micro = round(unix_time * 1e6);
  whole = floor(micro / 1e6);
  days = floor(whole / 86400);
  seconds = whole - 86400 * days;
  v = datevec(datenum(1970, 1, 1) + days);
  text = sprintf('%04d%02d%02d%02d%02d%02d%06d', v(1), v(2), v(3), floor(seconds / 3600), ...
                 floor(mod(seconds, 3600) / 60), mod(seconds, 60), micro - whole * 1e6);
end

function discard_all(temps)
  for k = 1:numel(temps)
    file_discard(temps{k});
  end
end

function column = number_texts(format, values)
  % Numbers written by one format, as a column of FILE_JOIN.
  % COLUMN = NUMBER_TEXTS(FORMAT, VALUES) is {CHARS, LENGTHS}: each of the
  % 1-by-N VALUES written by the sprintf FORMAT (one conversion, no line
  % break, e.g. '%d'), the texts one after the other in CHARS, and their
  % lengths, from one sprintf over them all.
  chars = sprintf([format char(10)], values);
  ends = find(chars == char(10));
  chars(ends) = [];
  column = {chars, diff([0, ends]) - 1};
end

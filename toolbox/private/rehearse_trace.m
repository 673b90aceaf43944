function t = rehearse_trace(run)
% REHEARSE_TRACE  What a rehearsal's child left: its trace and the simulated SDK's truth, read back.
%   T = REHEARSE_TRACE(RUN) reads the files REHEARSE_LAUNCH named. Fields
%   (times on the host's steady clock, s):
%     calls      time, name: every SDK call, in order
%     streams    index, manager, origin, origin_unix, host_rate, rate,
%                ended (NaN while it ran to the end of the log), samples
%                (delivered to the gateway; NaN when its end is missing)
%     effects    row, clock, sample, what, detail: each fault's effect
%     origin     the schedule's origin (the first stream's), NaN without
%     reads      clock, first, last, count, dropped_chunks,
%                dropped_samples, high_water: one per gateway read
%     events     clock, stamped (the event's own moment; NaN for one put
%                on a sample), sample, text: each event as it was made
%     begin, ended (the script's end, NaN when the log stops before it),
%     outcome, error (identifier, message), high_water (the last), device
  truth = read_text(run.truth);
  trace = read_text(run.trace);

  rows = regexp(truth, '^call (\S+) (\S+)$', 'tokens', 'lineanchors');
  t.calls = struct('time', cellfun(@(r) str2double(r{1}), rows), 'name', {cellfun(@(r) r{2}, rows, ...
                   'UniformOutput', false)});
  rows = regexp(truth, '^stream (\d+) (\d+) (\S+) (\S+) (\S+) (\S+)$', 'tokens', 'lineanchors');
  numbers = numeric_rows(rows, 6);
  t.streams = struct('index', numbers(:, 1)', 'manager', numbers(:, 2)', 'origin', numbers(:, 3)', ...
                     'origin_unix', numbers(:, 4)', 'host_rate', numbers(:, 5)', 'rate', numbers(:, 6)', ...
                     'ended', NaN(1, size(numbers, 1)), 'samples', NaN(1, size(numbers, 1)));
  rows = regexp(truth, '^stream_end (\d+) (\S+) (\d+)$', 'tokens', 'lineanchors');
  ends = numeric_rows(rows, 3);
  for k = 1:size(ends, 1)
    at = find(t.streams.index == ends(k, 1), 1);
    t.streams.ended(at) = ends(k, 2);
    t.streams.samples(at) = ends(k, 3);
  end
  rows = regexp(truth, '^effect (\d+) (\S+) (\S+) (\S+) ?([^\n]*)$', 'tokens', 'lineanchors');
  t.effects = struct('row', cellfun(@(r) str2double(r{1}), rows), 'clock', cellfun(@(r) str2double(r{2}), rows), ...
                     'sample', cellfun(@(r) str2double(r{3}), rows), 'what', {cellfun(@(r) r{4}, rows, ...
                     'UniformOutput', false)}, 'detail', {cellfun(@(r) strtrim(r{5}), rows, 'UniformOutput', false)});
  origin = regexp(truth, '^schedule_origin (\S+)$', 'tokens', 'once', 'lineanchors');
  t.origin = NaN;
  if ~isempty(origin)
    t.origin = str2double(origin{1});
  end

  rows = regexp(trace, '^read (\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+)$', 'tokens', 'lineanchors');
  numbers = numeric_rows(rows, 7);
  t.reads = struct('clock', numbers(:, 1)', 'first', numbers(:, 2)', 'last', numbers(:, 3)', ...
                   'count', numbers(:, 4)', 'dropped_chunks', numbers(:, 5)', 'dropped_samples', numbers(:, 6)', ...
                   'high_water', numbers(:, 7)');
  rows = regexp(trace, '^event (\S+) (\S+) (\S+) ([^\n]*)$', 'tokens', 'lineanchors');
  t.events = struct('clock', cellfun(@(r) str2double(r{1}), rows), 'stamped', cellfun(@(r) str2double(r{2}), rows), ...
                    'sample', cellfun(@(r) str2double(r{3}), rows), ...
                    'text', {cellfun(@(r) r{4}, rows, 'UniformOutput', false)});
  t.begin = first_number(trace, '^begin (\S+)$');
  t.ended = first_number(trace, '^script_end (\S+) \w+$');
  t.outcome = '';
  outcome = regexp(trace, '^script_end \S+ (\w+)$', 'tokens', 'once', 'lineanchors');
  if ~isempty(outcome)
    t.outcome = outcome{1};
  end
  t.error = struct('identifier', '', 'message', '');
  failure = regexp(trace, '^script_error ([^|\n]*)\|([^\n]*)$', 'tokens', 'once', 'lineanchors');
  if ~isempty(failure)
    t.error = struct('identifier', failure{1}, 'message', failure{2});
  end
  t.high_water = first_number(trace, '^high_water (\d+)$');
  device = regexp(trace, '^device (\S+)$', 'tokens', 'once', 'lineanchors');
  t.device = '';
  if ~isempty(device)
    t.device = device{1};
  end
end

function text = read_text(name)
  text = rehearse_file_text(name);
  text = strrep(text, sprintf('\r'), '');
end

function numbers = numeric_rows(rows, width)
  % Token rows of numbers as an N-by-WIDTH matrix ('nan' is NaN).
  numbers = zeros(numel(rows), width);
  for k = 1:numel(rows)
    numbers(k, :) = str2double(rows{k});
  end
end

function value = first_number(text, pattern)
  value = NaN;
  found = regexp(text, pattern, 'tokens', 'once', 'lineanchors');
  if ~isempty(found)
    value = str2double(found{1});
  end
end

function failed = read_floor_smoke(mex_dir)
% READ_FLOOR_SMOKE  A few seconds of read_floor_bench, so it cannot rot.
%   FAILED = READ_FLOOR_SMOKE(MEX_DIR) checks vx_read_floor (built in MEX_DIR
%   beside vx_core_mex) on its own, runs READ_FLOOR_BENCH(MEX_DIR, 'Smoke',
%   true, 'Quiet', true), and checks that every figure was measured and every
%   reference result had read_chunk's shape. It checks no speed: the figures
%   are the benchmark's to show. Prints one line per check and a closing
%   "N passed, N failed" line; returns the number of failed checks.
%
%   See also READ_FLOOR_BENCH, VX_READ_FLOOR.
  here = fileparts(mfilename('fullpath'));
  addpath(here);
  addpath(mex_dir);
  checks = {@reference_has_read_chunk_fields, @reference_copies_the_prepared_data, ...
            @reference_refuses_what_it_was_not_prepared_for, @take_needs_the_ticker, ...
            @unknown_command_is_refused, @ticker_takes_stamped_chunks, @bench_measures_every_figure};
  passed = 0;
  failed = 0;
  for k = 1:numel(checks)
    name = func2str(checks{k});
    try
      checks{k}(mex_dir);
      passed = passed + 1;
      fprintf('PASS %s\n', name);
    catch err
      failed = failed + 1;
      fprintf('FAIL %s\n    %s\n', name, err.message);
    end
    try
      vx_read_floor('stop_ticks');
    catch
    end
  end
  fprintf('%d passed, %d failed\n', passed, failed);
end

function reference_has_read_chunk_fields(~)
  vx_read_floor('prepare', 3, 2, 5);
  r = vx_read_floor(3, 2, 5);
  expect(isequal(fieldnames(r), {'data'; 'meta'}), 'result fields');
  expect(isequal(fieldnames(r.meta), {'available'; 'channel_count'; 'chunk_count'; 'chunk_sizes'; ...
                                      'dropped_chunks'; 'received_at'; 'sample_count'; 'sample_frequency_hz'}), ...
         'meta fields');
  expect(isa(r.data, 'double') && isequal(size(r.data), [3 10]), 'data is 3-by-10 double');
  m = r.meta;
  expect(islogical(m.available) && m.available, 'available is a true logical');
  expect(m.channel_count == 3 && m.chunk_count == 2 && m.sample_count == 10, 'counts');
  expect(isequal(m.chunk_sizes, [5 5]) && isequal(size(m.received_at), [1 2]), 'rows of the chunks');
  expect(m.dropped_chunks == 0 && m.sample_frequency_hz == 16000, 'drops and rate');
end

function reference_copies_the_prepared_data(~)
  % The uninitialised matrix holds the prepared values only if the copy was
  % made; the zero-filled one must hold the same.
  vx_read_floor('prepare', 39, 4, 50);
  a = vx_read_floor(39, 4, 50);
  b = vx_read_floor(39, 4, 50, 'zeroed');
  c = vx_read_floor(39, 4, 50, struct('timeout_ms', 0));
  expect(isequal(a.data, b.data) && isequal(a.data, c.data), 'every variant holds the same data');
  expect(a.data(1) == -100 && a.data(2) == -99.75 && any(a.data(:) ~= 0), 'the prepared values');
end

function reference_refuses_what_it_was_not_prepared_for(~)
  vx_read_floor('prepare', 39, 4, 50);
  expect_error(@() vx_read_floor(39, 5, 50), 'vexora:bench:notPrepared');
  expect_error(@() vx_read_floor(39, 4, 50, 'warm'), 'vexora:bench:invalidArgument');
  expect_error(@() vx_read_floor(39, 0, 50), 'vexora:bench:invalidArgument');
end

function take_needs_the_ticker(~)
  vx_read_floor('stop_ticks');
  expect_error(@() vx_read_floor('take', 0), 'vexora:bench:notTicking');
  expect(~mislocked('vx_read_floor'), 'unlocked without the ticker');
end

function unknown_command_is_refused(~)
  expect_error(@() vx_read_floor('warp'), 'vexora:bench:unknownCommand');
end

function ticker_takes_stamped_chunks(~)
  vx_read_floor('start_ticks', 4, 10, 1000);   % a chunk every 10 ms
  expect(mislocked('vx_read_floor'), 'locked while the ticker runs');
  vx_read_floor('take', 0);
  before = vx_read_floor('wall_clock');
  r = vx_read_floor('take', 2000);
  expect(r.meta.available && r.meta.chunk_count >= 1, 'a waiting take returns a chunk');
  expect(isequal(size(r.data), [4 10 * r.meta.chunk_count]), 'of the ticker''s size');
  expect(all(r.meta.received_at >= before), 'stamped after the take began');
  expect(r.meta.sample_frequency_hz == 1000, 'at the ticker''s rate');
  expect(vx_read_floor('stop_ticks'), 'the ticker stops');
  expect(~mislocked('vx_read_floor'), 'unlocked once stopped');
end

function bench_measures_every_figure(mex_dir)
  fig = read_floor_bench(mex_dir, 'Smoke', true, 'Quiet', true);
  expect(fig.shapes_match, 'every reference result had read_chunk''s shape');
  l = fig.latency;
  expect(all(isfinite([l.gateway_p50_us l.gateway_p99_us l.floor_p50_us l.floor_p99_us])), ...
         'every latency figure measured');
  expect(isequal([fig.cost.chunks], [1 10 100 1000]), 'every chunk count measured');
  expect(all(isfinite([fig.cost.gateway_us fig.cost.floor_us fig.cost.copy_us])) ...
         && all([fig.cost.floor_us fig.cost.copy_us] > 0), 'every cost measured');
  c = fig.cpu;
  expect(c.gateway.host_thread > 0 && c.floor.host_thread > 0 && c.gateway.process > 0, 'CPU measured');
  expect(c.gateway.chunks_per_s > 0 && c.floor.chunks_per_s > 0, 'both loops read chunks');
  expect(~mislocked('vx_read_floor'), 'the bench stops the ticker');
end

function expect(condition, what)
  if ~condition
    error('vexora:bench:checkFailed', 'Expected: %s.', what);
  end
end

function expect_error(action, identifier)
  try
    action();
  catch err
    if ~strcmp(err.identifier, identifier)
      error('vexora:bench:checkFailed', 'Expected error %s, got %s (%s).', identifier, err.identifier, ...
            err.message);
    end
    return;
  end
  error('vexora:bench:checkFailed', 'Expected error %s, got none.', identifier);
end

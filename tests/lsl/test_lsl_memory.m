function tests = test_lsl_memory()
% TEST_LSL_MEMORY  A consumer that stops pulling costs the gateway at most the outlet's buffer.
%   LYX at 16000 Hz, the outlet's 'Buffer' 2 s, its consumer stopped for
%   20 s (LSL_STALLED_RUN): without the bound liblsl would keep all 20 s
%   (some 100 MB), with it no more than 2 s (some 10 MB), and the consumer
%   misses the rest. The 5-minute run of the default buffer is
%   tests/lsl/run_lsl_stalled.sh (bench/README.md).
  tests = {@a_stalled_consumer_costs_at_most_the_buffer};
end

function a_stalled_consumer_costs_at_most_the_buffer()
  stopped_s = 20;
  r = lsl_stalled_run(stopped_s, 2);
  unbounded_mb = stopped_s / 2 * r.bound_mb;
  fprintf(['    resident %.0f MB before the stop, at most %.1f MB more (bound %.1f MB, unbounded %.1f MB); ' ...
           'the consumer missed %d samples\n'], r.before_mb, r.growth_mb, r.bound_mb, unbounded_mb, r.missed);
  expect_true(r.growth_mb < r.bound_mb + 0.4 * (unbounded_mb - r.bound_mb), ...
              'the stalled consumer costs about the buffer, far from all it missed');
  expect_true(r.missed >= 0.8 * (stopped_s - 2) * 16000, ...
              'liblsl dropped what lay beyond the buffer for it (the oldest), uncounted by anyone but the counter');
end

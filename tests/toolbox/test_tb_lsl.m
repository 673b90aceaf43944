function tests = test_tb_lsl()
% TEST_TB_LSL  The LSL functions where liblsl is not installed: clear errors,
%   and nothing else changes. (With liblsl itself: tests/lsl.)
  tests = {@without_liblsl_opening_fails_clearly_and_the_stream_runs, @misuse_is_refused_first, ...
           @markers_need_a_subscription};
end

function without_liblsl_opening_fails_clearly_and_the_stream_runs()
  vx_connect('TERN-3F1A');
  missing = fullfile(tempdir(), 'no-such-folder', 'liblsl.so');
  err = expect_error(@() vx_lsl_open('Library', missing), 'vexora:lsl:notFound');
  expect_true(~isempty(strfind(err.message, ['tried ' missing])), 'the message names the path tried');
  expect_true(~isempty(strfind(err.message, 'release packages')), 'and says how to install liblsl');
  status = vx_core_mex('lsl_status');
  expect_true(~status.library_loaded && ~status.outlet_open, 'nothing loaded, nothing open');
  vx_start();
  b = vx_read(1, 'Duration', 0.3);
  vx_stop();
  expect_true(numel(b.sample) >= 75 && b.dropped_samples == 0, 'the stream runs as before');
  closed = vx_lsl_close();
  expect_true(~closed.closed, 'closing with nothing open does nothing');
end

function misuse_is_refused_first()
  vx_connect('TERN-3F1A');
  cases = {
    'an unknown format',              @() vx_lsl_open('Format', 'int16')
    'a format that is a number',      @() vx_lsl_open('Format', 32)
    'an unknown option',              @() vx_lsl_open('Rate', 250)
    'a relative library path',        @() vx_lsl_open('Library', 'liblsl.so')
    'a buffer of 0 s',                @() vx_lsl_open('Buffer', 0)
    'a buffer of 2.5 s',              @() vx_lsl_open('Buffer', 2.5)
    'an unknown layout',              @() vx_lsl_open('Layout', 'pairs')
    'a reference that is a number',   @() vx_lsl_open('Reference', 3)
    'a subscription without a name',  @() vx_lsl_subscribe()
    'a subscription by name and type', @() vx_lsl_subscribe('Name', 'a', 'Type', 'Markers')
    'a timeout of two minutes',       @() vx_lsl_subscribe('Type', 'Markers', 'Timeout', 120)
  };
  for k = 1:size(cases, 1)
    try
      cases{k, 2}();
      error('expect:noError', '%s: no error raised', cases{k, 1});
    catch err
      expect_equal(err.identifier, 'vexora:mex:invalidArgument', [cases{k, 1} ' (' err.message ')']);
    end
  end
  status = vx_core_mex('lsl_status');
  expect_true(~status.library_loaded, 'no library was loaded for any of them');
end

function markers_need_a_subscription()
  expect_error(@() vx_lsl_markers(), 'vexora:lsl:notSubscribed');
  vx_lsl_unsubscribe();
end

function tests = test_tb_misuse()
% TEST_TB_MISUSE  Misuse of the toolbox is an error with the toolbox's identifier.
  tests = {@misuse_is_refused_with_an_identifier};
end

function misuse_is_refused_with_an_identifier()
  % Arguments of a wrong kind, each refused by the toolbox itself rather
  % than met later by an indexing or type error of the host.
  vx_connect('WREN-C40E');
  not_a_recording = struct('data', zeros(2, 3), 'channels', 1);
  one_eeg = struct('labels', {{'Fp1'}}, 'kinds', {{'EEG'}});
  view = vx_scope('callback', 'Visible', false);
  closer = onCleanup(@() close(findobj(0, 'Tag', 'vx_scope')));
  cases = {
    'vx_plot_recording of a number',           @() vx_plot_recording(42)
    'vx_plot_recording of an empty struct',    @() vx_plot_recording(struct())
    'vx_plot_recording of a wrong struct',     @() vx_plot_recording(not_a_recording)
    'vx_channel_map of a struct',              @() vx_channel_map(struct('a', 1))
    'vx_channel_map of nested cells',          @() vx_channel_map({{'a'}, 'b'})
    'vx_connect with Labels of numbers',       @() vx_connect('WREN-C40E', 'Labels', {1, 2})
    'vx_connect to a struct',                  @() vx_connect(struct('name', 'WREN-C40E'))
    'vx_set_channel of a complex electrode',   @() vx_set_channel(2i, 'Enabled', false)
    'vx_set_channel of a cell of numbers',     @() vx_set_channel({1, 2}, 'Enabled', false)
    'vx_set_sample_rate of a complex rate',    @() vx_set_sample_rate(500 + 1i)
    'vx_signal_quality, a row without a label', @() vx_signal_quality(struct('data', zeros(2, 500), 'channels', one_eeg, 'rate', 250))
    'vx_signal_quality at a rate of 0',         @() vx_signal_quality(struct('data', zeros(1, 500), 'channels', one_eeg, 'rate', 0))
    'vx_scope''s view given a number',          @() view(5, 0)
    'vx_scope''s view given a struct',          @() view(struct('time', 0), 0)
  };
  for k = 1:size(cases, 1)
    try
      cases{k, 2}();
      error('expect:noError', '%s: no error raised', cases{k, 1});
    catch err
      expect_equal(err.identifier, 'vexora:mex:invalidArgument', [cases{k, 1} ' (' err.message ')']);
    end
  end
end

function tests = test_tb_help()
% TEST_TB_HELP  The toolbox's functions answer help in MATLAB's form.
  tests = {@every_function_has_help_in_matlab_form, @the_toolbox_lists_its_functions};
end

function names = toolbox_functions()
  names = {'vx_scan', 'vx_connect', 'vx_disconnect', 'vx_close', 'vx_status', 'vx_device_info', ...
           'vx_channel_map', 'vx_set_channel', 'vx_set_sample_rate', 'vx_load_config', 'vx_start', ...
           'vx_read', 'vx_stop', 'vx_annotate', 'vx_annotations', 'vx_clear_annotations'};
end

function every_function_has_help_in_matlab_form()
  names = toolbox_functions();
  for k = 1:numel(names)
    text = evalc(sprintf('help %s', names{k}));
    expect_true(~isempty(regexp(text, ['\n\s*' upper(names{k}) '  \S'], 'once')), [names{k} ': an H1 line naming it']);
    expect_true(~isempty(regexp(text, [upper(names{k}) '\('], 'once')), [names{k} ': syntax lines']);
    expect_true(~isempty(strfind(text, 'Example')), [names{k} ': an example']);
    expect_true(~isempty(strfind(text, 'See also')), [names{k} ': a See also line']);
  end
end

function the_toolbox_lists_its_functions()
  here = fileparts(mfilename('fullpath'));
  contents = fileread(fullfile(fileparts(fileparts(here)), 'toolbox', 'Contents.m'));
  names = toolbox_functions();
  for k = 1:numel(names)
    expect_true(~isempty(regexp(contents, ['%\s+' names{k} '\s+- '], 'once')), ['Contents.m lists ' names{k}]);
  end
end

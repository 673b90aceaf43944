function tests = test_tb_help()
% TEST_TB_HELP  The toolbox's functions answer help in MATLAB's form.
  tests = {@every_function_has_help_in_matlab_form, @the_toolbox_lists_its_functions, ...
           @every_remedy_is_in_the_guides_table_of_errors};
end

function names = toolbox_functions()
  % Every public function: each .m file of toolbox/ but Contents.m.
  here = fileparts(mfilename('fullpath'));
  listing = dir(fullfile(fileparts(fileparts(here)), 'toolbox', '*.m'));
  names = regexprep(sort({listing.name}), '\.m$', '');
  names = names(~strcmp(names, 'Contents'));
  expect_true(numel(names) >= 20, sprintf('the toolbox''s functions were found (%d)', numel(names)));
end

function every_function_has_help_in_matlab_form()
  names = toolbox_functions();
  for k = 1:numel(names)
    text = evalc(sprintf('help %s', names{k}));
    expect_true(~isempty(regexp(text, ['\n\s*' upper(names{k}) '  \S'], 'once')), [names{k} ': an H1 line naming it']);
    expect_true(~isempty(regexp(text, [upper(names{k}) '\('], 'once')), [names{k} ': syntax lines']);
    expect_true(~isempty(strfind(text, 'Example')), [names{k} ': an example']);
    expect_true(~isempty(strfind(text, 'See also')), [names{k} ': a See also line']);
    % The help ends there: a code comment after it without a blank line
    % would be printed as help.
    after = regexp(text, 'See also[^\n]*(.*)$', 'tokens', 'once');
    after = regexprep(after{1}, 'Additional help for built-in functions.*$', '');   % Octave's own footer
    after = regexprep(after, '^(\s*[A-Z][A-Z_0-9]*[,.])*', '');   % the line's wrapped names
    expect_true(isempty(strtrim(after)), sprintf('%s: nothing after the See also line: "%s"', names{k}, strtrim(after)));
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

function every_remedy_is_in_the_guides_table_of_errors()
  % What the toolbox adds to a gateway's failure, the guide says too.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  table = fileread(fullfile(root, 'toolbox', 'private', 'gateway_remedy.m'));
  remedied = unique(cellfun(@(t) t{1}, regexp(table, '(?m)^\s*''(vexora:\w+:\w+)''', 'tokens'), ...
                            'UniformOutput', false));
  expect_true(numel(remedied) >= 5, sprintf('the remedies were found (%d)', numel(remedied)));
  guide = fileread(fullfile(root, 'docs', 'toolbox.md'));
  rows = regexp(guide, '(?m)^\| `vexora:[^\n]*', 'match');
  listed = regexp(strjoin(rows, ' '), 'vexora:\w+:\w+', 'match');
  missing = setdiff(remedied, listed);
  expect_true(isempty(missing), ['in the toolbox''s remedies, not in the guide''s table of errors: ' strjoin(missing, ', ')]);
end

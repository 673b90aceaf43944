function tests = test_tb_docs()
% TEST_TB_DOCS  The README's and the guide's MATLAB code blocks run as written.
%   Each ```matlab block of README.md and docs/toolbox.md is read from the
%   Markdown when the test runs, and the blocks of one file run in order in
%   one workspace against the simulated headset, in a temporary folder (the
%   files they write land there). Shell blocks are left out. Two rewrites,
%   and only these, are made first:
%     - addpath(...) statements are dropped: the test runner has put the
%       toolbox and the MEX files on the path already
%     - durations are shortened: within a block, the numbers given to
%       vx_record and to 'Duration' and the times of an 'Annotations' cell
%       {T1, TEXT; T2, TEXT} are scaled by one factor that makes the
%       longest duration 1 s (regexps DURATION_PATTERNS below)
%   Figures are drawn invisibly with gnuplot when there is no display.
  tests = {@readme_blocks_run, @guide_blocks_run};
end

function readme_blocks_run()
  run_blocks('README.md');
end

function guide_blocks_run()
  run_blocks(fullfile('docs', 'toolbox.md'));
end

function patterns = duration_patterns()
  % Each finds one duration or annotation time: the number is token 1.
  patterns = {'vx_record\((\d+(?:\.\d+)?)', '''Duration'', (\d+(?:\.\d+)?)', ...
              '''Annotations'', \{(\d+(?:\.\d+)?),', '''Annotations'', \{[^}]*?; *(\d+(?:\.\d+)?),'};
end

function blocks = matlab_blocks(file)
  % {first line, code} of each ```matlab block of FILE.
  text = fileread(file);
  [starts, bodies] = regexp(text, '```matlab\n(.*?)```', 'start', 'tokens');
  blocks = cell(numel(bodies), 2);
  for k = 1:numel(bodies)
    blocks{k, 1} = sum(text(1:starts(k)) == sprintf('\n')) + 2;
    blocks{k, 2} = bodies{k}{1};
  end
end

function code = rewritten(code)
  code = regexprep(code, 'addpath\((?:[^()]|\([^()]*\))*\);?', '');
  patterns = duration_patterns();
  longest = 0;
  for p = 1:2   % the durations
    for hit = regexp(code, patterns{p}, 'tokens')
      longest = max(longest, str2double(hit{1}{1}));
    end
  end
  if longest == 0
    return;
  end
  for p = 1:numel(patterns)
    % Replaced from the last hit back, so earlier positions stay valid; the
    % last pattern matches one time per pass, so it runs until none is left.
    changed = true;
    while changed
      changed = false;
      extents = regexp(code, patterns{p}, 'tokenExtents');
      for k = numel(extents):-1:1
        span = extents{k}(1, :);
        number = code(span(1):span(2));
        if isempty(strfind(number, '/'))
          code = [code(1:span(1) - 1) sprintf('%s/%g', number, longest) code(span(2) + 1:end)];
        end
      end
    end
  end
end

function run_blocks(name)
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  blocks = matlab_blocks(fullfile(root, name));
  expect_true(~isempty(blocks), [name ': has MATLAB blocks']);
  folder = tempname();
  mkdir(folder);
  back = pwd();
  cd(folder);
  graphics = headless_figures();
  restore = onCleanup(@() leave(back, folder, graphics));
  % One run of all blocks, each marked, so that they share one workspace
  % as a reader's session would.
  code = '';
  for k = 1:size(blocks, 1)
    code = sprintf('%sdocs_block_at__(%d);\n%s\n', code, k, rewritten(blocks{k, 2}));
  end
  docs_block_at__(0);
  try
    run_in_docs_workspace(code);
  catch err
    k = docs_block_at__();
    error('docs:block', '%s, block at line %d: %s (%s)\n%s', name, blocks{k, 1}, err.message, err.identifier, ...
          rewritten(blocks{k, 2}));
  end
  expect_equal(docs_block_at__(), size(blocks, 1), [name ': every block ran']);
end

% The blocks' own workspace, whose only name is one a block would not use.
function run_in_docs_workspace(docs_code__)
  evalc(docs_code__);
end

% DOCS_BLOCK_AT__(K) notes that block K starts; DOCS_BLOCK_AT__() tells
% which block ran last.
function k = docs_block_at__(k)
  persistent at
  if nargin > 0
    at = k;
  end
  k = at;
end

function state = headless_figures()
  state = struct('visible', get(0, 'DefaultFigureVisible'), 'toolkit', '', ...
                 'warnings', warning('query', 'Octave:gnuplot-graphics'));
  set(0, 'DefaultFigureVisible', 'off');
  if exist('OCTAVE_VERSION', 'builtin') && isempty(getenv('DISPLAY'))
    state.toolkit = graphics_toolkit();
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
  end
end

function leave(back, folder, graphics)
  close('all');
  vx_close();
  cd(back);
  set(0, 'DefaultFigureVisible', graphics.visible);
  if ~isempty(graphics.toolkit)
    graphics_toolkit(graphics.toolkit);
  end
  warning(graphics.warnings);
  remove_folder(folder);
end

function tests = test_tb_docs()
% TEST_TB_DOCS  The README's and the guide's MATLAB code blocks run as written.
%   Each ```matlab block of README.md and docs/toolbox.md is read from the
%   Markdown when the test runs, and the blocks of one file run in order in
%   one workspace against the simulated headset, in a temporary folder (the
%   files they write land there). Shell blocks are left out. The blocks
%   are rewritten first as docs_rewritten says (addpath statements dropped,
%   durations shortened), and run as docs_sandbox sets up (a temporary
%   folder, headless figures).
  tests = {@readme_blocks_run, @guide_blocks_run};
end

function readme_blocks_run()
  run_blocks('README.md');
end

function guide_blocks_run()
  run_blocks(fullfile('docs', 'toolbox.md'));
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

function run_blocks(name)
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  blocks = matlab_blocks(fullfile(root, name));
  expect_true(~isempty(blocks), [name ': has MATLAB blocks']);
  restore = docs_sandbox();
  % One run of all blocks, each marked, so that they share one workspace
  % as a reader's session would.
  code = '';
  for k = 1:size(blocks, 1)
    code = sprintf('%sdocs_block_at__(%d);\n%s\n', code, k, docs_rewritten(blocks{k, 2}));
  end
  docs_block_at__(0);
  try
    run_in_docs_workspace(code);
  catch err
    k = docs_block_at__();
    error('docs:block', '%s, block at line %d: %s (%s)\n%s', name, blocks{k, 1}, err.message, err.identifier, ...
          docs_rewritten(blocks{k, 2}));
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

function [failure, cache, ran] = help_example_run(name, cache, software)
% HELP_EXAMPLE_RUN  Run the example of a function's help as its context line asks.
%   [FAILURE, CACHE, RAN] = HELP_EXAMPLE_RUN(NAME, CACHE, SOFTWARE) reads
%   the Example section of NAME's help (help_example), sets up what its
%   "% needs:" line names (CONTEXT_LIST below, in that order; a recording
%   made once into CACHE, from help_example_cache, for a file or a
%   recording), and runs it rewritten as docs_rewritten says, in a fresh
%   workspace in a temporary folder with headless figures (docs_sandbox);
%   the connection is closed and the simulated SDK reset after it.
%   SOFTWARE is a cell array of rows {NAME, HERE}: software an example or a
%   line ("% in NAME") may need, and a function that tells whether it is
%   here (and may start it). An example that needs software not here is
%   left out; lines that do are made comments; each is printed.
%   FAILURE is '' or a text that starts with "NAME: " and says what
%   failed; RAN is false when the example was left out.
  failure = '';
  ran = false;
  example = help_example(name);
  if ~example.found || isempty(example.lines)
    failure = sprintf('%s: its help has no Example section, or more than one', name);
    return;
  end
  contexts = context_list();
  unknown = setdiff(example.needs, [contexts, software(:, 1)']);
  if ~isempty(unknown)
    failure = sprintf('%s: its example needs "%s", which is none of: %s', name, strjoin(unknown, '", "'), ...
                      strjoin([contexts, software(:, 1)'], ', '));
    return;
  end
  for s = 1:size(software, 1)
    if any(strcmp(example.needs, software{s, 1})) && ~software{s, 2}()
      fprintf('    %s: example left out: it needs %s, which is not here\n', name, software{s, 1});
      return;
    end
  end
  [lines, left_out] = without_missing_software(example.lines, software);
  for s = 1:numel(left_out)
    fprintf('    %s: example run without its lines "%% in %s": not installed here\n', name, left_out{s});
  end
  fresh = any(strcmp(example.needs, 'a fresh session'));
  code = docs_rewritten(sprintf('%s\n', lines{:}), fresh);
  restore = docs_sandbox();
  reset = onCleanup(@() vx_sim('reset'));
  try
    [given, cache] = set_up(example.needs, cache);
  catch err
    failure = sprintf('%s: setting up "%s" for its example failed: %s (%s)', name, strjoin(example.needs, ', '), ...
                      err.message, err.identifier);
    return;
  end
  try
    ran = true;
    if fresh
      run_in_fresh_session(code);
    else
      run_in_example_workspace(code, given);
    end
  catch err
    failure = sprintf('%s: its help example failed: %s (%s)\n%s', name, err.message, err.identifier, code);
  end
end

function [lines, left_out] = without_missing_software(lines, software)
  % The lines marked "% in NAME" for software NAME that is not here become
  % comments; LEFT_OUT names that software.
  left_out = {};
  for k = 1:numel(lines)
    mark = regexp(lines{k}, '%\s*in (\w+)\s*$', 'tokens', 'once');
    if isempty(mark)
      continue;
    end
    row = find(strcmp(software(:, 1), mark{1}));
    if ~isempty(row) && ~software{row, 2}()
      lines{k} = ['% ' lines{k}];
      left_out = union(left_out, mark);
    end
  end
end

function [given, cache] = set_up(needs, cache)
  % Sets up what NEEDS names; GIVEN holds the variables the example gets.
  given = struct();
  if any(strcmp(needs, 'a file session.bdf'))
    cache = recording_made(cache);
    copyfile(cache.file, fullfile(pwd(), 'session.bdf'));
  end
  if any(strcmp(needs, 'a recording rec'))
    cache = recording_made(cache);
    given.rec = cache.rec;
  end
  if any(strcmp(needs, 'a connected headset')) || any(strcmp(needs, 'a stream'))
    vx_connect();
  end
  if any(strcmp(needs, 'a stream'))
    vx_start();
  end
end

function cache = recording_made(cache)
  % One short recording, made the first time an example needs one.
  if ~isempty(cache.rec)
    return;
  end
  cache.file = fullfile(cache.folder, 'session.bdf');
  vx_connect();
  evalc('cache.rec = vx_record(2, ''File'', cache.file, ''KeepData'', true, ''Annotations'', {1, ''eyes closed''});');
  vx_close();
end

function run_in_fresh_session(code)
  % In a new process, the folder's TMPDIR its tempdir, so that what the
  % example writes there stays in the folder.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  kept = getenv('TMPDIR');
  setenv('TMPDIR', pwd());
  restore = onCleanup(@() setenv('TMPDIR', kept));
  run_in_fresh_host(pwd(), {sprintf('addpath(''%s'');', fullfile(root, 'toolbox')), ...
                            sprintf('cd(''%s'');', pwd()), code, 'r = struct();'});
end

% The example's own workspace: the variables GIVEN and nothing else but two
% names an example would not use.
function run_in_example_workspace(example_code__, example_given__)
  for example_name__ = fieldnames(example_given__)'
    eval(sprintf('%s = example_given__.%s;', example_name__{1}, example_name__{1}));
  end
  clear example_name__;
  evalc(example_code__);
end

function contexts = context_list()
  % What an example's "% needs:" line may name, in the order set up.
  contexts = {'a file session.bdf', 'a recording rec', 'a connected headset', 'a stream', 'a fresh session'};
end

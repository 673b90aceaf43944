function example = help_example(name)
% HELP_EXAMPLE  The Example section of a function's help, as HELP prints it.
%   EXAMPLE = HELP_EXAMPLE(NAME) reads the help of NAME and returns a
%   struct:
%     found  true when the help has exactly one "Example:" section
%     lines  its code lines, indented as within the example (cell array)
%     needs  the contexts its first line "% needs: A, B" names, in that
%            order (cell array; empty without that line, which is not
%            among the lines)
%   The section is every line after "Example:" indented more deeply than
%   it, up to the first line that is not (blank lines within it kept).
  text = evalc(sprintf('help %s', name));
  all_lines = regexp(text, '\r?\n', 'split');
  heads = find(~cellfun(@isempty, regexp(all_lines, '^\s*Example:\s*$', 'once')));
  example = struct('found', numel(heads) == 1, 'lines', {{}}, 'needs', {{}});
  if ~example.found
    return;
  end
  depth = indentation(all_lines{heads});
  body = {};
  for k = heads + 1:numel(all_lines)
    line = all_lines{k};
    if ~isempty(strtrim(line)) && indentation(line) <= depth
      break;
    end
    body{end + 1} = line; %#ok<AGROW>
  end
  while ~isempty(body) && isempty(strtrim(body{end}))
    body(end) = [];
  end
  margin = min(cellfun(@indentation, body(~cellfun(@(l) isempty(strtrim(l)), body))));
  body = cellfun(@(l) l(min(margin, numel(l)) + 1:end), body, 'UniformOutput', false);
  if ~isempty(body)
    needs = regexp(body{1}, '^%\s*needs:\s*(.*?)\.?\s*$', 'tokens', 'once');
    if ~isempty(needs)
      example.needs = strtrim(regexp(needs{1}, ',', 'split'));
      body(1) = [];
    end
  end
  example.lines = body;
end

function n = indentation(line)
  n = numel(line) - numel(regexprep(line, '^\s*', ''));
end

function text = text_json(value, indent)
% TEXT_JSON  VALUE as JSON text, laid out the same in MATLAB and Octave.
%   TEXT = TEXT_JSON(VALUE) writes a scalar struct as an object (its fields
%   in their order, one per line, indented by two spaces), a struct array
%   or cell as an array, a text as a string (quote, backslash and control
%   characters escaped; other characters as UTF-8), a logical as true or
%   false, a numeric scalar as a number (whole numbers as integers, others
%   with 15 significant digits; NaN and +-Inf as null), a numeric vector as
%   an array, and [] as null. One function for both hosts, so a dataset
%   written in either is byte for byte the same.
  if nargin < 2
    indent = '';
  end
  inner = [indent '  '];
  if isstruct(value) && isscalar(value)
    names = fieldnames(value);
    if isempty(names)
      text = '{}';
      return;
    end
    parts = cell(1, numel(names));
    for k = 1:numel(names)
      parts{k} = [inner string_text(names{k}) ': ' text_json(value.(names{k}), inner)];
    end
    text = ['{' sprintf('\n') strjoin(parts, [',' sprintf('\n')]) sprintf('\n') indent '}'];
  elseif isstruct(value) || iscell(value)
    if isstruct(value)
      value = num2cell(value);
    end
    parts = cellfun(@(v) [inner text_json(v, inner)], reshape(value, 1, []), 'UniformOutput', false);
    if isempty(parts)
      text = '[]';
    else
      text = ['[' sprintf('\n') strjoin(parts, [',' sprintf('\n')]) sprintf('\n') indent ']'];
    end
  elseif ischar(value)
    text = string_text(value);
  elseif islogical(value) && isscalar(value)
    words = {'false', 'true'};
    text = words{value + 1};
  elseif isnumeric(value) && isempty(value)
    text = 'null';
  elseif isnumeric(value) && isscalar(value)
    text = number_text(double(value));
  elseif isnumeric(value) || islogical(value)
    parts = arrayfun(@(v) number_text(double(v)), reshape(value, 1, []), 'UniformOutput', false);
    text = ['[' strjoin(parts, ', ') ']'];
  else
    error('vexora:mex:invalidArgument', 'text_json: a %s has no JSON form here.', class(value));
  end
end

function text = number_text(v)
  if ~isfinite(v)
    text = 'null';
  elseif v == round(v) && abs(v) < 2^53
    text = sprintf('%d', v);
  else
    text = sprintf('%.15g', v);
  end
end

function text = string_text(s)
  s = strrep(s, '\', '\\');
  s = strrep(s, '"', '\"');
  codes = double(s);
  if any(codes < 32)
    out = '';
    for c = s
      if double(c) < 32
        out = [out sprintf('\\u%04x', double(c))]; %#ok<AGROW>
      else
        out = [out c]; %#ok<AGROW>
      end
    end
    s = out;
  end
  text = ['"' s '"'];
end

function expect_equal(actual, expected, what)
% EXPECT_EQUAL  Fail unless ACTUAL equals EXPECTED in class, size and value.
  if nargin < 3
    what = 'value';
  end
  if ~strcmp(class(actual), class(expected))
    error('expect:class', '%s: class %s, expected %s', what, class(actual), class(expected));
  end
  if ~isequal(size(actual), size(expected))
    error('expect:size', '%s: size %s, expected %s', what, mat2str(size(actual)), mat2str(size(expected)));
  end
  if ~isequal(actual, expected)
    error('expect:value', '%s: %s, expected %s', what, disp_value(actual), disp_value(expected));
  end
end

function s = disp_value(v)
  if ischar(v)
    s = ['''' v ''''];
  elseif isnumeric(v) || islogical(v)
    s = mat2str(v);
  else
    s = ['<' class(v) '>'];
  end
end

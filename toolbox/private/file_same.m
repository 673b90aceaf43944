function same = file_same(a, b)
% FILE_SAME  Whether a value read back from a file is the one written (NaN equal to NaN).
%   SAME = FILE_SAME(A, B) is ISEQUALN(A, B) for the structs, cells, texts
%   and numbers a saved recording or dataset holds, at the cost of one
%   pass: a struct array is compared field by field over all its elements
%   at once, and a cell of texts (or of scalars of one class) in one
%   comparison, where ISEQUALN would walk them one element at a time.
  if isstruct(a) || iscell(a)
    same = isequal(class(a), class(b)) && isequal(size(a), size(b));
    if ~same
      return;
    end
    if isstruct(a)
      names = fieldnames(a);
      same = isequal(sort(names), sort(fieldnames(b)));
      for k = 1:numel(names)
        if ~same
          return;
        end
        same = cells_same({a.(names{k})}, {b.(names{k})});
      end
    else
      same = cells_same(a, b);
    end
  else
    same = isequaln(a, b);
  end
end

function same = cells_same(a, b)
  a = a(:);
  b = b(:);
  if isempty(a)
    same = true;
    return;
  end
  kind = class(a{1});
  uniform = all(cellfun('isclass', a, kind)) && all(cellfun('isclass', b, kind));
  if uniform && ischar(a{1})
    same = all(strcmp(a, b));
    if same
      same = isequal(cellfun('size', a, 1), cellfun('size', b, 1)) && ...
             isequal(cellfun('size', a, 2), cellfun('size', b, 2));
    end
    return;
  end
  if uniform && isnumeric(a{1}) && all(cellfun('prodofsize', a) == 1) && all(cellfun('prodofsize', b) == 1)
    same = isequaln([a{:}], [b{:}]);
    return;
  end
  same = true;
  for k = 1:numel(a)
    if ~file_same(a{k}, b{k})
      same = false;
      return;
    end
  end
end

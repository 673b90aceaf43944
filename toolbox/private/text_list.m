function text = text_list(items)
% TEXT_LIST  Items joined for a message: "a", "a or b", "a, b or c".
  if numel(items) == 1
    text = items{1};
  else
    text = [strjoin(items(1:end - 1), ', ') ' or ' items{end}];
  end
end

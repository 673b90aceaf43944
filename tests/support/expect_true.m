function expect_true(condition, what)
% EXPECT_TRUE  Fail with WHAT unless CONDITION is true.
  if ~(islogical(condition) || isnumeric(condition)) || ~isscalar(condition) || ~condition
    error('expect:true', 'expected true: %s', what);
  end
end

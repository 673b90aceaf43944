function f = lsl_fixture(set)
% LSL_FIXTURE  The folders and library the LSL tests use.
%   LSL_FIXTURE(F) keeps F (tools, work, liblsl); F = LSL_FIXTURE() returns it.
  persistent kept;
  if nargin > 0
    kept = set;
  end
  f = kept;
end

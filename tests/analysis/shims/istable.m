function answer = istable(~)
% ISTABLE  Stand-in for MATLAB's istable in Octave 7, which has no tables: nothing is one.
  answer = false;
end

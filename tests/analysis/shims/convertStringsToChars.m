function varargout = convertStringsToChars(varargin)
% CONVERTSTRINGSTOCHARS  Stand-in for MATLAB's function in Octave 7, which has no string
%   class: every argument is returned as it is.
  varargout = varargin;
end

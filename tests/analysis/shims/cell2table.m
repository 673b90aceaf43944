function varargout = cell2table(varargin) %#ok<STOUT>
% CELL2TABLE  Stand-in for MATLAB's cell2table in Octave 7, which has no tables.
%   FieldTrip asks for a table only for trials with text values; the tests
%   ask for numeric ones (cfg.representation = 'numeric'), so a call here
%   is a test asking for what Octave cannot give.
  error('vexora:analysis:noTables', ['Octave 7 has no tables: ask FieldTrip for numeric trials ' ...
        '(cfg.representation = ''numeric'').']);
end

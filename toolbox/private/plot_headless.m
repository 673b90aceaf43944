function plot_headless(visible)
% PLOT_HEADLESS  Choose a graphics toolkit that draws without a display.
%   PLOT_HEADLESS(VISIBLE) does nothing in MATLAB, for a visible figure
%   or with a display. Octave without a display cannot draw with its Qt or
%   FLTK toolkits; gnuplot renders to a file without one. The caller keeps
%   the states of the warnings 'Octave:gnuplot-graphics' and 'print:nogs'
%   and restores them when it returns: they are silenced here, the notes
%   about gnuplot's limits and about a missing Ghostscript, which the cairo
%   terminal does not need.
  if ~exist('OCTAVE_VERSION', 'builtin') || visible || plot_display()
    return;
  end
  if any(strcmp(available_graphics_toolkits(), 'gnuplot'))
    warning('off', 'Octave:gnuplot-graphics');
    warning('off', 'print:nogs');
    graphics_toolkit('gnuplot');
  end
end

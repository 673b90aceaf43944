function device = plot_png_device()
% PLOT_PNG_DEVICE  The print device that writes a PNG with the toolkit in use.
%   DEVICE = PLOT_PNG_DEVICE() is '-dpng', or '-dpngcairo' with Octave's
%   gnuplot toolkit: gnuplot writes PNG through its own cairo terminal, while
%   Octave's plain '-dpng' would go through Ghostscript, which a headless
%   machine may lack.
  device = '-dpng';
  if exist('OCTAVE_VERSION', 'builtin') && strcmp(graphics_toolkit(), 'gnuplot')
    device = '-dpngcairo';
  end
end

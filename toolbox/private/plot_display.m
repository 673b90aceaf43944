function shown = plot_display()
% PLOT_DISPLAY  Whether a figure can be shown on a display.
%   SHOWN = PLOT_DISPLAY() is false in Octave on a system of X displays
%   without DISPLAY (a shell over ssh, a test machine), where a figure can
%   only be drawn invisibly (PLOT_HEADLESS), and in MATLAB started without
%   one (-nodisplay, -batch on such a machine: its screen is 1 by 1 pixel).
  if exist('OCTAVE_VERSION', 'builtin')
    shown = ~isempty(getenv('DISPLAY'));
  else
    screen = get(0, 'ScreenSize');
    shown = screen(3) > 1 && screen(4) > 1;
  end
end

function restore = docs_sandbox()
% DOCS_SANDBOX  A temporary folder and headless figures for documentation code.
%   RESTORE = DOCS_SANDBOX() makes a new temporary folder and changes to it
%   (the files the code writes land there), draws figures invisibly (with
%   gnuplot when there is no display), and returns an onCleanup object
%   whose end closes the figures and the connection, changes back, restores
%   the figure settings and removes the folder.
  folder = tempname();
  mkdir(folder);
  back = pwd();
  cd(folder);
  graphics = headless_figures();
  restore = onCleanup(@() leave(back, folder, graphics));
end

function state = headless_figures()
  state = struct('visible', get(0, 'DefaultFigureVisible'), 'toolkit', '', ...
                 'warnings', warning('query', 'Octave:gnuplot-graphics'));
  set(0, 'DefaultFigureVisible', 'off');
  if exist('OCTAVE_VERSION', 'builtin') && isempty(getenv('DISPLAY'))
    state.toolkit = graphics_toolkit();
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
  end
end

function leave(back, folder, graphics)
  close('all');
  vx_close();
  cd(back);
  set(0, 'DefaultFigureVisible', graphics.visible);
  if ~isempty(graphics.toolkit)
    graphics_toolkit(graphics.toolkit);
  end
  warning(graphics.warnings);
  remove_folder(folder);
end

function file = screenshot_file(name)
% SCREENSHOT_FILE  Where the display tests write the screenshot NAME.png.
%   FILE = SCREENSHOT_FILE(NAME) is in the folder VX_SCREENSHOTS names
%   (the build tree's screenshots/, set by ctest), else in tempdir.
  folder = getenv('VX_SCREENSHOTS');
  if isempty(folder)
    folder = tempdir();
  end
  file = fullfile(folder, [name '.png']);
end

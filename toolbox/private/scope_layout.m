function layout = scope_layout(count, spectrum, visible, motion)
% SCOPE_LAYOUT  The live view's size in pixels and where its panels go.
%   LAYOUT = SCOPE_LAYOUT(COUNT, SPECTRUM, VISIBLE, MOTION) sizes the figure
%   for COUNT traces, each in a lane of about 20 pixels, however many there
%   are (at least 420 pixels tall), the panel of spectra beside them when
%   SPECTRUM is true, with room between the two for the spectrum's tick
%   labels and axis label and room at its right for its legend, and MOTION
%   panels (0 to 2: accelerometer, gyroscope) of 90 pixels each under the
%   traces, as wide as they are. A figure shown on a screen is kept within
%   it (its lanes narrower then, never below 12 pixels). LAYOUT fields:
%   size ([width, height] px), traces, spectrum (axes positions,
%   normalized [left, bottom, width, height]), motion (MOTION-by-4, the
%   panels' positions from the top down).
  lane = 20;
  margin = struct('left', 64, 'right', 16, 'top', 30, 'bottom', 44);
  traces_width = 860;
  spectrum_gap = 90;      % the spectrum's tick labels and axis label
  spectrum_width = 300;
  legend_width = 110;
  panel = 90;
  panel_gap = 34;         % the tick labels of the axes above
  below = motion * (panel + panel_gap);
  height = margin.top + margin.bottom + below + lane * (count + 1);
  width = margin.left + traces_width + margin.right;
  if spectrum
    width = width + spectrum_gap + spectrum_width + legend_width;
  end
  if visible
    screen = get(0, 'ScreenSize');
    if screen(4) > 300   % a screen that reports its size
      height = min(height, max(screen(4) - 90, margin.top + margin.bottom + below + 12 * (count + 1)));
      width = min(width, screen(3) - 20);
    end
  end
  height = max(height, 420);
  layout.size = [width, height];
  inner_height = height - margin.top - margin.bottom - below;
  bottom = margin.bottom + below;
  right = width - margin.right;
  if spectrum
    right = width - legend_width - spectrum_width - spectrum_gap;
    layout.spectrum = [(right + spectrum_gap) / width, bottom / height, spectrum_width / width, ...
                       inner_height / height];
  else
    layout.spectrum = [];
  end
  layout.traces = [margin.left / width, bottom / height, (right - margin.left) / width, inner_height / height];
  layout.motion = zeros(motion, 4);
  for k = 1:motion
    layout.motion(k, :) = [margin.left / width, (margin.bottom + (motion - k) * (panel + panel_gap)) / height, ...
                           (right - margin.left) / width, panel / height];
  end
end

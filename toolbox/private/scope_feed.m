function answer = scope_feed(figure_handle, block)
% SCOPE_FEED  Show one block in the live view of FIGURE_HANDLE (VX_SCOPE's callback form).
%   ANSWER = SCOPE_FEED(FIGURE_HANDLE, BLOCK) puts BLOCK into the view kept
%   with the figure, takes the events made since the last block
%   (SCOPE_EVENTS) and draws a frame when one is due at the view's frame
%   rate. A closed window ends the view quietly. ANSWER is [] (nothing for
%   VX_RECORD to do). Anything but a block is refused with
%   'vexora:mex:invalidArgument'.
  answer = [];
  if ~(isstruct(block) && isscalar(block) && all(isfield(block, {'sample', 'data'})) && ...
       isnumeric(block.sample) && isnumeric(block.data))
    check_misuse('vx_scope', ['the view''s function takes a block as vx_read returns it, a struct with data ' ...
               'and sample (given: a %s).'], class(block));
  end
  if ~ishandle(figure_handle)
    return;
  end
  view = getappdata(figure_handle, 'vx_scope');
  view.state = scope_push(view.state, block);
  view = scope_events(view, block);
  if toc(view.clock) - view.drawn_at >= 1 / view.options.FrameRate
    view.drawn_at = toc(view.clock);
    view = scope_draw(view);
  end
  if ishandle(figure_handle)
    setappdata(figure_handle, 'vx_scope', view);
  end
end

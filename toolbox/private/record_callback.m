function st = record_callback(st, block, elapsed)
% RECORD_CALLBACK  Call the recording's 'OnBlock' function with the block
%   read and the seconds since the start, and act on its answer: nothing or
%   [] (nothing to do), a text or a cell array of texts (events at the
%   moment of the answer), logical true (stop). An error it raises, or an
%   answer the recorder cannot use, is counted and never ends the recording
%   (RECORD_CALLBACK_ERROR); a connection it closes does end it.
  f = st.options.on_block;
  inputs = nargin(f);
  args = {block, elapsed};
  if inputs >= 0
    args = args(1:inputs);
  end
  answer = [];
  try
    if st.block_outputs
      try
        answer = f(args{:});
      catch err
        if ~no_output_error(err)
          rethrow(err);
        end
        st.block_outputs = false;   % a function with no output: called so from now on
        f(args{:});
      end
    else
      f(args{:});
    end
    st = apply_answer(st, answer);
  catch err
    st = record_callback_error(st, err.identifier, err.message);
  end
  if isempty(session_record()) && isempty(st.ended)
    st = record_end(st, 'stopped', [], 'The connection was closed during the recording.');
  end
end

function tf = no_output_error(err)
  % The errors both hosts raise, before running it, when a function without
  % outputs is asked for one.
  tf = any(strcmp(err.identifier, {'MATLAB:TooManyOutputs', 'MATLAB:maxlhs'})) || ...
       (strcmp(err.identifier, 'Octave:invalid-fun-call') && ~isempty(strfind(err.message, 'too many outputs')));
end

function st = apply_answer(st, answer)
  if islogical(answer) && isscalar(answer)
    if answer
      st = record_end(st, 'stopped', [], 'The ''OnBlock'' function asked to stop.');
    end
    return;
  end
  if ischar(answer) && ~isempty(answer)
    answer = {answer};
  elseif ~iscellstr(answer)
    if ~isempty(answer)
      st = record_callback_error(st, 'vexora:record:badAnswer', ...
                                 'The ''OnBlock'' function must return nothing, [], a text, a cell array of texts or true.');
    end
    return;
  end
  usable = true(1, numel(answer));
  for k = 1:numel(answer)
    [usable(k), st] = usable_text(st, answer{k});
  end
  texts = reshape(answer(usable), 1, []);
  if isempty(texts)
    return;
  end
  now = clock_now();
  [~, refused] = events_make(texts, repmat(now, 1, numel(texts)), NaN(1, numel(texts)));
  st.refused = st.refused + refused;
end

function [ok, st] = usable_text(st, text)
  ok = false;
  if isempty(text) || ~ischar(text) || ~isrow(text)
    st = record_callback_error(st, 'vexora:record:badAnswer', 'The ''OnBlock'' function returned an empty text.');
    return;
  end
  try
    check_utf8('vx_record', 'a text the ''OnBlock'' function returned', text);
  catch err
    st = record_callback_error(st, 'vexora:record:badAnswer', err.message);
    return;
  end
  ok = true;
end

function held = file_lock_registry(action, token)
% FILE_LOCK_REGISTRY  The file locks this process holds, by their tokens.
%   FILE_LOCK_REGISTRY('add', TOKEN) and FILE_LOCK_REGISTRY('remove', TOKEN)
%   keep the list; HELD = FILE_LOCK_REGISTRY('has', TOKEN) asks it. A lock
%   naming this process but missing here was left by an earlier process
%   that had the same id (FILE_LOCK_STALE). The list lives in this
%   function's persistent memory, locked while it holds a token, so that a
%   "clear all" cannot make a live lock look abandoned.
  persistent tokens
  if isempty(tokens)
    tokens = cell(1, 0);
  end
  held = any(strcmp(tokens, token));
  switch action
    case 'add'
      if ~held
        tokens{end + 1} = token;
      end
    case 'remove'
      tokens = tokens(~strcmp(tokens, token));
  end
  if isempty(tokens) && mislocked()
    munlock();
  elseif ~isempty(tokens) && ~mislocked()
    mlock();
  end
end

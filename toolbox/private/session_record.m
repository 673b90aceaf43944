function out = session_record(s)
% SESSION_RECORD  The toolbox's record of the connected device and its stream.
%   S = SESSION_RECORD() returns the record, or [] when there is none.
%   SESSION_RECORD(S) stores S; SESSION_RECORD([]) forgets it.
%
%   The record lives in this function's persistent memory, which is locked
%   while a record is held, so that "clear all" no more forgets the device
%   than it unloads the locked vx_core_mex. Fields: device_name, mac_address,
%   info and features (as the gateway reports them), model (see SESSION_MODEL),
%   electrodes (one element per electrode: number, site, label, enabled,
%   gain, bias), rate_hz (the rate last set or streamed), stream (the
%   clock of the current stream; see SESSION_STREAM) and events_token (the
%   identity of the connection's events; see EVENTS_STORE).
  persistent record locked
  if nargin == 0
    out = record;
    return;
  end
  record = s;
  % Every read stores the record: the lock is asked of the host only when
  % it changes (LOCKED is kept with the record, so it is as old as the lock).
  if isempty(record)
    if mislocked()
      munlock();
    end
    locked = false;
  elseif isempty(locked) || ~locked
    if ~mislocked()
      mlock();
    end
    locked = true;
  end
end

function level = record_battery()
% RECORD_BATTERY  The headset's battery level in percent, NaN when it
%   cannot be read: the display goes on without it.
  level = NaN;
  try
    answer = vx_gateway('get_battery_info');
    level = answer.battery_info.level;
  catch
    % The display goes on without it; the recording does not depend on it.
  end
end

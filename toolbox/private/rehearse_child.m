function rehearse_child(plan_file)
% REHEARSE_CHILD  The child process of a rehearsal: the world set, the script run.
%   REHEARSE_CHILD(PLAN_FILE) runs in the fresh process VX_REHEARSE starts,
%   with the simulated headset's MEX files first on the path. From the plan
%   (a MAT-file written by VX_REHEARSE) it sets the simulated world (the
%   device first in range, the rate every connect starts at, the seed, the
%   link's timing, the schedule of faults), then runs the script in the
%   base workspace, or the function with its arguments, in the rehearsal's
%   folder. Its own lines go to the trace beside those the toolbox writes
%   as it reads and marks events (TRACE_NOTE); the simulated SDK writes
%   its calls, streams and the faults' effects to the truth log. However
%   the script ends (an error, Ctrl-C, the bound's interrupt) the last
%   lines say how, and how full the chunk buffer came.
  loaded = load(plan_file);
  plan = loaded.plan;
  note(plan.trace, sprintf('begin %.6f', clock_now()));
  vx_sim('reset');
  place_device_first(plan.device);
  vx_sim('set', 'seed', plan.seed);
  if ~isempty(plan.rate_code)
    vx_sim('set', 'connect_rate_code', plan.rate_code);
  end
  for k = 1:2:numel(plan.timing)
    vx_sim('set', plan.timing{k}, plan.timing{k + 1});
  end
  vx_sim('schedule', schedule_rows(plan.faults));
  note(plan.trace, sprintf('device %s', first_device()));
  if ~isempty(plan.home)
    addpath(plan.home, '-end');   % the script's own folder, behind the MEX files and the toolbox
  end
  cd(plan.folder);
  ender = onCleanup(@() finish(plan.trace, 'interrupted')); %#ok<NASGU>
  outcome = 'finished';
  try
    if isempty(plan.call)
      % By its name, so that it runs in this folder (run would change to its own).
      [~, name] = fileparts(plan.script);
      evalin('base', [name ';']);
    else
      feval(plan.call{:});
    end
  catch err
    outcome = 'error';
    note(plan.trace, sprintf('script_error %s|%s', err.identifier, regexprep(err.message, '[\r\n]+', ' ')));
  end
  finish(plan.trace, outcome);   % the cleanup's call then finds it done
  try
    vx_close();
  catch
    % The script closed it, or the process ends anyway.
  end
end

function finish(trace, outcome)
  % Once: the script's end and the buffer's fill since the last start.
  persistent done
  if ~isempty(done)
    return;
  end
  done = true;
  note(trace, sprintf('script_end %.6f %s', clock_now(), outcome));
  try
    fill = vx_core_mex('buffer_high_water');
    note(trace, sprintf('high_water %d', fill.high_water_chunks));
  catch
    % The gateway was closed: the reads' lines hold the fill.
  end
end

function place_device_first(name)
  % The device the script finds first (vx_connect() takes the first in range).
  if isempty(name)
    return;
  end
  roster = vx_sim('roster');
  names = arrayfun(@(d) d.name, roster, 'UniformOutput', false);
  macs = arrayfun(@(d) d.mac_address, roster, 'UniformOutput', false);
  at = find(strcmp(names, name) | strcmpi(macs, name), 1);
  if isempty(at)
    error('vexora:rehearse:noDevice', 'vx_rehearse: no simulated device "%s" (%s).', name, strjoin(names', ', '));
  end
  vx_sim('roster', roster([at, setdiff(1:numel(roster), at)]));
end

function name = first_device()
  roster = vx_sim('roster');
  name = roster(1).name;
end

function rows = schedule_rows(faults)
  % The rows as vx_sim takes them: an electrode named by its site becomes
  % its number among the first device's electrodes.
  sites = regexp(vx_sim('get', 'electrode_sites'), '\S+', 'match');
  rows = cell(1, numel(faults));
  for r = 1:numel(faults)
    row = faults{r};
    if strcmp(row{2}, 'contact') && numel(row) >= 3 && ischar(row{3})
      at = find(strcmpi(sites, row{3}), 1);
      if isempty(at)
        error('vexora:rehearse:noElectrode', 'vx_rehearse: the device has no electrode %s (%s).', row{3}, ...
              strjoin(sites, ' '));
      end
      row{3} = at;
    end
    rows{r} = row;
  end
end

function note(trace, line)
  fid = fopen(trace, 'a');
  if fid >= 0
    fprintf(fid, '%s\n', line);
    fclose(fid);
  end
end

function failed = interrupt_checks(folder, trials)
% INTERRUPT_CHECKS  vx_save_bids interrupted (SIGINT, as Ctrl-C) at many moments leaves a whole dataset.
%   FAILED = INTERRUPT_CHECKS(FOLDER, TRIALS) makes, TRIALS times, a BIDS
%   dataset in FOLDER (run 1 of sub-01, INTERRUPT_RECORDINGS' OLD), starts
%   another Octave that saves A and B over its run 2 in turn
%   (INTERRUPTED_SAVER) and interrupts it with SIGINT at a moment that
%   moves a few milliseconds further into its saves each trial. The
%   dataset must then be byte for byte one of the states a whole save
%   leaves (before any save, after A, after B), with no file or folder of
%   a save left: an interrupt in the middle of a save is undone as the
%   call unwinds (its onCleanup). A process that goes on (Octave ends the
%   action of an onCleanup an interrupt arrives in, and the call goes on)
%   is interrupted again, as a user would press Ctrl-C again, and must end
%   within a few interrupts. Prints one PASS/FAIL line per check,
%   closes with "interrupt: N passed, N failed" and returns N failed.
  here = fileparts(mfilename('fullpath'));
  addpath(fullfile(here, '..', '..', 'toolbox'));
  addpath(fullfile(here, '..', 'support'));
  addpath(here);
  [a, b, old] = interrupt_recordings();
  first = {'Subject', '01', 'Task', 'rest', 'Run', 1, 'Format', 'EDF'};
  run2 = {'Subject', '01', 'Task', 'rest', 'Run', 2, 'Overwrite', true};
  reference = fullfile(folder, 'interrupt_reference');
  vx_save_bids(old, reference, first{:});
  states = {folder_snapshot(reference)};
  vx_save_bids(a, reference, run2{:});
  states{2} = folder_snapshot(reference);
  vx_save_bids(b, reference, run2{:});
  states{3} = folder_snapshot(reference);
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  problems = {};
  ended = zeros(1, 3);
  again = zeros(1, trials);
  for t = 1:trials
    root = fullfile(folder, sprintf('interrupt_%d', t));
    ready = [root '.ready'];
    vx_save_bids(old, root, first{:});
    pid = system(sprintf('exec ''%s'' --no-gui --norc --no-history --quiet --eval "addpath(''%s''); interrupted_saver(''%s'', ''%s'')"', ...
                         octave, here, root, ready), false, 'async');
    waited = 0;
    while exist(ready, 'file') ~= 2 && waited < 600
      pause(0.05);
      waited = waited + 1;
    end
    pause(0.3 + 0.007 * t);   % past the first saves, and a little later into them each trial
    [status, again(t)] = interrupt(pid);
    state = find(cellfun(@(s) isempty(folder_difference(s, folder_snapshot(root))), states), 1);
    if isempty(state)
      problems{end + 1} = sprintf('trial %d (exit status %d): %s', t, status, ...
                                  folder_difference(states{3}, folder_snapshot(root))); %#ok<AGROW>
    else
      ended(state) = ended(state) + 1;
    end
  end
  stuck = '';
  if any(isnan(again))
    stuck = sprintf('trials %s went on through %d interrupts and were killed', mat2str(find(isnan(again))), tries());
  end
  checks = {
    sprintf(['interrupted %d times, the dataset is whole each time (before: %d, after A: %d, after B: %d; ' ...
             'interrupted again: %d)'], trials, ended, sum(again(isfinite(again)) > 0)), strjoin(problems, '; ')
    'each interrupted save ends its process', stuck
  };
  failed = 0;
  for k = 1:size(checks, 1)
    if isempty(checks{k, 2})
      fprintf('PASS interrupt: %s\n', checks{k, 1});
    else
      failed = failed + 1;
      fprintf('FAIL interrupt: %s\n    %s\n', checks{k, 1}, checks{k, 2});
    end
  end
  fprintf('interrupt: %d passed, %d failed\n', size(checks, 1) - failed, failed);
end

function [status, again] = interrupt(pid)
  % SIGINT, as Ctrl-C, and again, as a user would, while the process goes
  % on: Octave lets an action of onCleanup that an interrupt arrives in end
  % with a warning, and the call it cleans up after goes on. AGAIN counts
  % the further interrupts; NaN when the process had to be killed.
  again = NaN;
  for k = 1:tries()
    kill(pid, 2);
    for w = 1:60
      [ended, status] = waitpid(pid, WNOHANG());
      if ended == pid
        again = k - 1;
        return;
      end
      pause(0.05);
    end
  end
  kill(pid, 9);
  [~, status] = waitpid(pid);
end

function n = tries()
  n = 4;
end

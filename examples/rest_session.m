function rec = rest_session(seconds, file)
%REST_SESSION  A resting-state recording: eyes open, then eyes closed.
%   REC = REST_SESSION() connects to the first headset in range and records
%   120 seconds into rest.bdf with VX_RECORD, the first half marked "eyes
%   open", the second "eyes closed", at the rate the headset starts at. A
%   lost link is restored and its gap marked in the file (VX_RECORD's
%   'Reconnect'); REC is the recording (VX_RECORD's RECORDING).
%   REST_SESSION(SECONDS, FILE) records SECONDS into FILE.
%
%   Example (a rehearsal with a lost link and a loose electrode, the guide's
%   "Rehearsing an experiment"):
%     r = vx_rehearse({'rest_session', 20}, 'Faults', ...
%                     {{5, 'link_lost', 2}, {12, 'contact', 'TP9', 'off'}});
%
%   See also VX_RECORD, VX_REHEARSE.
  if nargin < 1 || isempty(seconds), seconds = 120; end
  if nargin < 2 || isempty(file), file = 'rest.bdf'; end
  closer = onCleanup(@() vx_close());
  link = vx_connect();
  fprintf('resting state on %s: %g s into %s\n', link.name, seconds, file);
  rec = vx_record(seconds, 'File', file, 'Overwrite', true, 'Progress', false, ...
                  'Annotations', {0, 'eyes open'; seconds / 2, 'eyes closed'});
  fprintf('%s: ended by %s after %.2f s, %d samples, %d reconnect(s), %d sample(s) dropped\n', file, ...
          rec.ended.reason, rec.duration, rec.samples, rec.reconnects, rec.drops.samples);
end

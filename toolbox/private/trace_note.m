function trace_note(kind, varargin)
% TRACE_NOTE  One line of a rehearsal's trace, when a rehearsal runs.
%   TRACE_NOTE('read', BLOCK) notes a read of the stream: the host's clock
%   then, the block's first and last positions, its samples, its dropped
%   packets and samples, and how full the gateway's chunk buffer came.
%   TRACE_NOTE('event', TEXTS, CLOCK_TIME, SAMPLE) notes events as they are
%   made: their texts, their own moments on the host's clock (NaN for one
%   placed on a sample) and the sample they were placed on (NaN when placed
%   by time).
%   Lines go to the file the environment variable VX_REHEARSE_TRACE names
%   (VX_REHEARSE sets it for the child it runs), each flushed as it is
%   written, so a process stopped at any moment leaves every line before
%   it; without the variable nothing is written and a call costs a test.
  persistent name
  if isempty(name)
    name = getenv('VX_REHEARSE_TRACE');
    if isempty(name)
      name = false;
    end
  end
  if islogical(name)
    return;
  end
  % Opened for each note and closed again: on disk at once in MATLAB and
  % Octave alike, whatever stops the process next.
  fid = fopen(name, 'a');
  if fid < 0
    return;
  end
  closer = onCleanup(@() fclose(fid));
  now = vx_core_mex('clock');
  switch kind
    case 'read'
      b = varargin{1};
      first = NaN;
      last = NaN;
      if ~isempty(b.sample)
        first = b.sample(1);
        last = b.sample(end);
      end
      fill = vx_core_mex('buffer_high_water');
      fprintf(fid, 'read %.6f %.0f %.0f %d %d %d %d\n', now.clock_s, first, last, numel(b.sample), ...
              b.dropped_chunks, b.dropped_samples, fill.high_water_chunks);
    case 'event'
      texts = varargin{1};
      for k = 1:numel(texts)
        fprintf(fid, 'event %.6f %.6f %.0f %s\n', now.clock_s, varargin{2}(k), varargin{3}(k), ...
                regexprep(texts{k}, '[\r\n]', ' '));
      end
  end
end

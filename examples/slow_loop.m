function blocks = slow_loop(seconds, file)
%SLOW_LOOP  A loop that reads the stream too slowly: what a rehearsal finds.
%   BLOCKS = SLOW_LOOP() starts the first headset in range with a small
%   chunk buffer (8 packets) and, for 20 seconds, reads what has arrived
%   and then spends a second on each block (an analysis that takes longer
%   than the buffer holds): packets are dropped, and VX_READ reports them
%   (dropped_chunks, dropped_samples). The blocks are saved to slow.edf,
%   where the lost samples are marked; BLOCKS is the cell of blocks read.
%   SLOW_LOOP(SECONDS, FILE) runs SECONDS and saves to FILE.
%
%   Example (the guide's "Rehearsing an experiment"):
%     r = vx_rehearse({'slow_loop', 8});
%     r.loop.first_drop
%
%   See also VX_READ, VX_START, VX_REHEARSE.
  if nargin < 1 || isempty(seconds), seconds = 20; end
  if nargin < 2 || isempty(file), file = 'slow.edf'; end
  closer = onCleanup(@() vx_close());
  vx_connect();
  vx_start('BufferChunks', 8);
  blocks = {};
  began = tic;
  while toc(began) < seconds
    b = vx_read(0.2);
    if b.available
      blocks{end + 1} = b; %#ok<AGROW>
    end
    if b.dropped_chunks > 0
      fprintf('%.1f s: %d packet(s) dropped before this read\n', toc(began), b.dropped_chunks);
    end
    pause(1.0);   % the analysis of the block: longer than the buffer holds
  end
  vx_stop();
  all = [blocks{:}];
  rec = struct('data', [all.data], 'sample', [all.sample], 'rate', blocks{1}.rate, ...
               'channels', blocks{1}.channels, 'annotations', struct('onset', [], 'text', {{}}), ...
               'start_time', blocks{1}.start_time);
  vx_save(rec, file, 'Overwrite', true);
  fprintf('%s: %d blocks, %d samples, %d dropped\n', file, numel(blocks), numel(rec.sample), ...
          sum([all.dropped_samples]));
end

function varargout = vx_read_floor(varargin)
% VX_READ_FLOOR  The host's own floor under vx_core_mex('read_chunk').
%   R = VX_READ_FLOOR(C, K, N) returns a result of exactly read_chunk's shape
%   for K chunks of N samples on C channels: R.data is C-by-K*N double, filled
%   by one memcpy from a buffer prepared beforehand, and R.meta has
%   read_chunk's eight fields in its order (available, channel_count,
%   chunk_count, chunk_sizes, dropped_chunks, received_at, sample_count,
%   sample_frequency_hz) with the same classes and sizes. What read_chunk
%   costs beyond this is the gateway's; this much the host imposes.
%
%   R = VX_READ_FLOOR(C, K, N, 'zeroed') makes the data matrix zero-filled
%   first, as mxCreateDoubleMatrix does, and R = VX_READ_FLOOR(C, K, N,
%   PAYLOAD) first reads PAYLOAD.timeout_ms as read_chunk reads its payload:
%   each tells one part of the difference to read_chunk on its own.
%
%   Commands:
%     vx_read_floor('prepare', C, K, N)  prepares the buffer (not timed); a
%     vx_read_floor('prepare', C, K, N, RATE)  later VX_READ_FLOOR(C, K, N)
%                                      needs the same counts. RATE (16000)
%                                      is the sample_frequency_hz reported
%     vx_read_floor('start_ticks', C, N, RATE)
%     vx_read_floor('start_ticks', C, N, RATE, BOUND)
%                                      starts a thread of its own that stamps
%                                      and queues a chunk of N samples every
%                                      N/RATE seconds, keeping the newest
%                                      BOUND (256); locks the MEX file
%     R = vx_read_floor('take', TIMEOUT_MS)
%                                      as read_chunk: waits up to TIMEOUT_MS
%                                      while nothing is queued, then returns
%                                      every queued chunk, stamped in
%                                      R.meta.received_at
%     vx_read_floor('stop_ticks')      ends the thread and unlocks
%     T = vx_read_floor('wall_clock')  seconds since the Unix epoch, the clock
%                                      of read_chunk's received_at
%     T = vx_read_floor('steady_clock')  seconds of the monotonic clock
%     ID = vx_read_floor('thread_id')  the calling thread's id (Linux; 0
%                                      elsewhere), to find it in /proc
%
%   Errors have identifiers vexora:bench:invalidArgument, :notPrepared,
%   :notTicking, :unknownCommand, :tooManyOutputs and :runtimeError.
%
%   See also READ_FLOOR_BENCH, VX_CORE_MEX.
  error('vexora:mex:notBuilt', ...
        ['The vx_read_floor MEX file (vx_read_floor.%s) is not in %s. Build it with ' ...
         'CMake (VX_HOST=octave or matlab; docs/building.md), then add its folder to the path.'], ...
        mexext(), fileparts(mfilename('fullpath')));
end

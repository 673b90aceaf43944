function [block, st] = record_block(block, st, writer, target)
% RECORD_BLOCK  A block read on the recording's clock (positions 0 to
%   TARGET - 1, across reconnects), into the file of WRITER (EDF_STREAM_OPEN;
%   [] for none). Packets of another shape than the channel map are left
%   out and counted; samples past the end are cut off.
  if strcmp(block.channels.kinds{end}, 'unknown')
    st.odd_packets = st.odd_packets + numel(block.chunk_sizes);
    block.sample = zeros(1, 0);
    return;
  end
  if ~st.segment_started
    st = begin_segment(st, block.start_time, writer);
    if ~isempty(st.ended)
      block.sample = zeros(1, 0);
      return;
    end
  elseif st.offset == 0 && isfinite(block.start_time) && ~isempty(writer) && block.start_time ~= st.origin
    edf_stream_set_start(writer, block.start_time);   % the origin's estimate improves as packets arrive
  end
  if st.offset == 0
    st.origin = block.start_time;
  end
  st.dropped_samples = st.dropped_samples + block.dropped_samples;
  position = st.offset + block.sample;
  inside = position < target;
  if ~all(inside)   % past the end: the block keeps only the recording's samples
    position = position(inside);
    block.data = block.data(:, inside);
    starts = cumsum(block.chunk_sizes) - block.chunk_sizes;
    whole = starts < numel(position);
    block.chunk_sizes = min(block.chunk_sizes(whole), numel(position) - starts(whole));
    block.received_at = block.received_at(whole);
  end
  block.sample = position;
  block.time = position / st.rate;
  if isempty(position)
    return;
  end
  if ~isempty(writer)
    try
      edf_stream_append(writer, block.data, position);
    catch err
      st = record_end(st, 'file error', err);
    end
  end
  st.last_position = position(end);
  st.samples = st.samples + numel(position);
  st.chunks = st.chunks + numel(block.chunk_sizes);
end

function st = begin_segment(st, origin, writer)
  % The first block of the stream, or of a stream restarted after a lost
  % link: after one, the positions go on from where the host's clock says
  % the new stream's first sample lies, the time between written as a gap.
  st.segment_started = true;
  if st.last_position < 0
    st.origin = origin;
    if ~isempty(writer) && isfinite(origin)
      edf_stream_set_start(writer, origin);
    end
    return;
  end
  next = st.last_position + 1;
  offset = max(next, st.offset + round((origin - st.origin) * st.rate));
  gap = offset - next;
  st.offset = offset;
  st.origin = origin;
  if gap > 0
    st.gaps_onset(end + 1) = next / st.rate;
    st.gaps_duration(end + 1) = gap / st.rate;
    if ~isempty(writer)
      try
        edf_stream_gap(writer, gap, sprintf('BAD reconnect gap: %.3f s', gap / st.rate));
      catch err
        st = record_end(st, 'file error', err);
      end
    end
  end
end

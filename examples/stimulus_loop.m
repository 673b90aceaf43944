function rec = stimulus_loop(seconds, file)
%STIMULUS_LOOP  A stimulus loop: read the stream, mark each stimulus at its moment.
%   REC = STIMULUS_LOOP() connects to the first headset in range, streams
%   for 60 seconds, and shows a stimulus every 0.6 to 0.9 s: the host's
%   clock is read when it is shown (VX_CLOCK) and the event placed at that
%   moment (VX_ANNOTATE(..., 'At', T)); between stimuli it reads the
%   stream (VX_READ). A lost link is restored (the same headset, retried
%   for as long as the run lasts) and the time without samples kept as
%   positions without samples, so the saved file marks the gap. At the end
%   the samples and events are saved to stimuli.edf (VX_SAVE), with each
%   stream's clock fit; REC is what was saved.
%   STIMULUS_LOOP(SECONDS, FILE) runs SECONDS and saves to FILE.
%
%   Example (the guide's "Rehearsing an experiment"):
%     r = vx_rehearse({'stimulus_loop', 20}, 'Faults', {{6, 'link_lost', 2}});
%     [r.events.p50_s, r.events.max_s]
%
%   See also VX_READ, VX_ANNOTATE, VX_CLOCK, VX_SAVE, VX_REHEARSE.
  if nargin < 1 || isempty(seconds), seconds = 60; end
  if nargin < 2 || isempty(file), file = 'stimuli.edf'; end
  closer = onCleanup(@() vx_close());
  link = vx_connect();
  vx_start();
  began = vx_clock();
  next_stimulus = began + 1;
  shown = 0;
  seg = new_segment();
  segments = {};
  while vx_clock() - began < seconds
    try
      seg = keep(seg, vx_read(0.05), segments);
      if vx_clock() >= next_stimulus
        t = vx_clock();   % the stimulus is on the screen now
        vx_annotate('stimulus', 'At', t);
        shown = shown + 1;
        next_stimulus = t + 0.6 + 0.1 * mod(shown, 4);
        seg.notes = vx_annotations();   % this stream's events, placed by its clock fit
        seg.fit = vx_clock_fit();
      end
    catch err
      if ~strcmp(err.identifier, 'vexora:state:notConnected')
        rethrow(err);
      end
      fprintf('%.1f s: the link was lost; reconnecting to %s\n', vx_clock() - began, link.name);
      seg = last_packets(seg);
      segments{end + 1} = seg; %#ok<AGROW>
      if ~reconnect(link.name, began + seconds)
        break;
      end
      seg = new_segment();
      continue;
    end
  end
  try
    seg.notes = vx_annotations();   % placed by the fit of the whole stream
    seg.fit = vx_clock_fit();
  catch
    % The link was lost at the very end: the last placements stand.
  end
  segments{end + 1} = seg;
  rec = assemble(segments);
  vx_save(rec, file, 'Overwrite', true);
  fprintf('%s: %d stimuli, %d samples over %.1f s in %d stream(s)\n', file, shown, numel(rec.sample), ...
          (rec.sample(end) + 1) / rec.rate, numel(segments));
end

function seg = new_segment()
  seg = struct('offset', 0, 'start_time', NaN, 'blocks', {{}}, ...
               'notes', struct('text', {{}}, 'sample', []), 'fit', []);
end

function seg = keep(seg, b, segments)
  % A block read, kept in its stream's segment.
  if ~b.available
    return;
  end
  % The stream's start on the Unix clock, estimated better with every
  % packet (the earliest arrival for its count bounds it best).
  seg.start_time = b.start_time;
  seg.blocks{end + 1} = b;
end

function seg = last_packets(seg)
  % What the lost link delivered before it went, read to the last packet.
  while true
    try
      b = vx_read(0);
    catch
      return;
    end
    if ~b.available
      return;
    end
    seg.blocks{end + 1} = b;
    seg.start_time = b.start_time;
  end
end

function ok = reconnect(name, deadline)
  ok = false;
  while vx_clock() < deadline
    try
      vx_connect(name);
      vx_start();
      ok = true;
      return;
    catch
      pause(0.2);   % not in range yet
    end
  end
end

function rec = assemble(segments)
  % One recording of every stream: positions shifted by each stream's
  % offset, the events on their samples, each stream's clock fit at its onset.
  data = {};
  sample = {};
  onset = [];
  texts = {};
  fits = [];
  for k = 1:numel(segments)
    seg = segments{k};
    if isempty(seg.blocks)
      continue;
    end
    % Each stream's place in the recording: the time between its start and
    % the first stream's on the host's clock, in samples.
    seg.offset = round((seg.start_time - segments{1}.start_time) * seg.blocks{1}.rate);
    all = [seg.blocks{:}];
    data{end + 1} = [all.data]; %#ok<AGROW>
    sample{end + 1} = [all.sample] + seg.offset; %#ok<AGROW>
    rate = seg.blocks{1}.rate;
    placed = isfinite(seg.notes.sample);
    onset = [onset, (seg.notes.sample(placed) + seg.offset) / rate]; %#ok<AGROW>
    texts = [texts, seg.notes.text(placed)]; %#ok<AGROW>
    if ~isempty(seg.fit)
      fit = seg.fit;
      fit.onset = seg.offset / rate;
      fits = [fits, fit]; %#ok<AGROW>
    end
  end
  first = segments{1}.blocks{1};
  rec = struct('data', [data{:}], 'sample', [sample{:}], 'rate', first.rate, 'channels', first.channels, ...
               'annotations', struct('onset', onset, 'text', {texts}), 'start_time', first.start_time, ...
               'clock_fit', fits);
end

function tests = test_unload()
% TEST_UNLOAD  Clearing the gateway while the simulated SDK still holds its
% callbacks and calls them late. Each case runs ten times in a process of its
% own, which must survive every clear: the late call reaches the callback
% relay beside the MEX file, never the unloaded file, and the next load works.
  tests = {@late_connect_completion_after_clear, @late_chunk_after_close_and_clear, ...
           @munlock_then_clear_with_a_completion_pending, @rebuilt_file_loads_at_once_and_works};
end

function late_connect_completion_after_clear()
  r = ten_runs({
    'vx_sim(''set'', ''connect_callback_delay_ms'', 1500);'
    'link = vx_core_mex(''connect'', struct(''device_name'', ''TERN-3F1A''));'
    'r.connected = r.connected + link.connected;'
    'vx_core_mex(''close'');'
    'clear vx_core_mex;'
    'r.unloaded = r.unloaded + ~gateway_mapped();'
    'r.late_calls = r.late_calls + vx_sim(''wait_callbacks'', 5000);'
  });
  expect_equal(r.connected, 10, 'each run connected');
  expect_unloaded_and_called_late(r);
end

function late_chunk_after_close_and_clear()
  % A removal that does not wait, and a chunk the SDK decided on before it,
  % delivered 300 ms later; the stream's own packets are 16 s apart.
  r = ten_runs({
    'vx_sim(''set'', ''chunk_removal_waits'', 0);'
    'vx_sim(''set'', ''chunk_delivery_delay_ms'', 300);'
    'vx_sim(''set'', ''push_waits'', 0);'
    'vx_sim(''set'', ''samples_per_packet'', 4096);'
    'vx_core_mex(''connect'', struct(''device_name'', ''TERN-3F1A''));'
    'vx_core_mex(''start_stream'');'
    'r.connected = r.connected + vx_sim(''push'', 1);'
    'before = vx_sim(''get'', ''chunks_delivered_total'');'
    'vx_core_mex(''close'');'
    'clear vx_core_mex;'
    'r.unloaded = r.unloaded + ~gateway_mapped();'
    'pause(0.6);'
    'r.late_calls = r.late_calls + (vx_sim(''get'', ''chunks_delivered_total'') == before + 1);'
  });
  expect_equal(r.connected, 10, 'each push was in flight when close began');
  expect_unloaded_and_called_late(r);
end

function munlock_then_clear_with_a_completion_pending()
  % munlock gives up the lock connect took; clear then runs the exit hook,
  % which releases the device, and unloads the file.
  r = ten_runs({
    'vx_sim(''set'', ''connect_callback_delay_ms'', 1500);'
    'link = vx_core_mex(''connect'', struct(''device_name'', ''TERN-3F1A''));'
    'r.connected = r.connected + (link.connected && mislocked(''vx_core_mex''));'
    'munlock(''vx_core_mex'');'
    'clear vx_core_mex;'
    'r.unloaded = r.unloaded + (~gateway_mapped() && vx_sim(''get'', ''live_managers'') == 0);'
    'r.late_calls = r.late_calls + vx_sim(''wait_callbacks'', 5000);'
  });
  expect_equal(r.connected, 10, 'each run connected and locked the file');
  expect_unloaded_and_called_late(r);
end

function rebuilt_file_loads_at_once_and_works()
  % The gateway runs from a folder of its own, with its relay; after clear
  % the file is replaced by a new one (a rebuild) and called at once. The old
  % file's completion comes while the new one runs, beside the same relay.
  r = ten_runs({
    'vx_sim(''set'', ''connect_callback_delay_ms'', 1500);'
    'link = vx_core_mex(''connect'', struct(''device_name'', ''TERN-3F1A''));'
    'vx_core_mex(''close'');'
    'clear vx_core_mex;'
    'r.unloaded = r.unloaded + ~gateway_mapped();'
    'delete(fullfile(own, [''vx_core_mex.'' mexext()]));'
    'copyfile(fullfile(built, [''vx_core_mex.'' mexext()]), own);'
    'vx_sim(''set'', ''connect_callback_delay_ms'', -1);'
    'link = vx_core_mex(''connect'', struct(''device_name'', ''TERN-3F1A''));'
    'vx_core_mex(''start_stream'');'
    'chunk = vx_core_mex(''read_chunk'', struct(''timeout_ms'', 3000));'
    'r.connected = r.connected + (link.connected && chunk.meta.available);'
    'r.late_calls = r.late_calls + vx_sim(''wait_callbacks'', 5000);'
    'status = vx_core_mex(''status'');'
    'r.connected = r.connected + status.streaming;'
    'vx_core_mex(''close'');'
  }, true);
  expect_equal(r.connected, 20, 'each rebuilt file connected, streamed and kept its stream past the old completion');
  expect_unloaded_and_called_late(r);
end

% ---- helpers ----

function expect_unloaded_and_called_late(r)
  expect_equal(r.runs, 10, 'the process survived all ten runs');
  if r.maps_readable
    expect_equal(r.unloaded, 10, 'each clear unloaded the MEX file');
  end
  expect_equal(r.late_calls, 10, 'each late call was made after the clear');
end

% Runs STEPS ten times in a new process and returns its counts. With
% OWN_FOLDER, the gateway is loaded from a copy of it (and of its relay) in a
% folder of its own, `own`; `built` is the build's folder.
function r = ten_runs(steps, own_folder)
  if nargin < 2
    own_folder = false;
  end
  built = fileparts(which('vx_core_mex'));
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove_folder(work));
  write_mapped_check(work, built, own_folder);
  setup = {
    sprintf('built = ''%s'';', built)
    sprintf('own = ''%s'';', work)
    'addpath(built);'
    'vx_sim(''reset'');'
  };
  if own_folder
    relay = dir(fullfile(built, '*vx_callback_relay*'));
    copyfile(fullfile(built, ['vx_core_mex.' mexext()]), work);
    copyfile(fullfile(built, relay(1).name), work);
    setup{end + 1} = 'addpath(own);';
  end
  setup{end + 1} = sprintf('addpath(''%s'');', work);
  setup{end + 1} = 'r = struct(''runs'', 0, ''connected'', 0, ''unloaded'', 0, ''late_calls'', 0);';
  setup{end + 1} = 'r.maps_readable = isfile(''/proc/self/maps'');';
  loop = [{'for run = 1:10'; 'vx_sim(''reset'');'}; steps; {'r.runs = r.runs + 1;'; 'end'}];
  r = run_in_fresh_host(work, [setup; loop]);
end

% gateway_mapped() in the new process: whether a vx_core_mex file is still
% mapped into it (false where the process's maps cannot be read).
function write_mapped_check(folder, built, own_folder)
  if own_folder
    pattern = folder;
  else
    pattern = built;
  end
  fid = fopen(fullfile(folder, 'gateway_mapped.m'), 'w');
  fprintf(fid, 'function mapped = gateway_mapped()\n');
  fprintf(fid, '  mapped = false;\n');
  fprintf(fid, '  if ~isfile(''/proc/self/maps'')\n    return;\n  end\n');
  fprintf(fid, '  maps = fileread(''/proc/self/maps'');\n');
  fprintf(fid, '  mapped = ~isempty(strfind(maps, ''%s''));\n', fullfile(pattern, ['vx_core_mex.' mexext()]));
  fprintf(fid, 'end\n');
  fclose(fid);
end

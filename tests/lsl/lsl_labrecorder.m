function recorder = lsl_labrecorder(action, varargin)
% LSL_LABRECORDER  LabRecorder's command-line recorder, started and stopped.
%   R = LSL_LABRECORDER('start', XDF, NAMES) records the LSL streams named
%   in the cell NAMES into XDF (LabRecorderCLI, its output in XDF.log);
%   LSL_LABRECORDER('stop', R) ends it a second later (a line on its
%   standard input, from a FIFO) and waits up to 30 s for it to write the
%   file. LSL_LABRECORDER('await', SECONDS) waits up to 30 s for the
%   gateway's outlet to have a consumer (the recorder subscribed), then
%   SECONDS more for its other inlets to open beside the first.
  f = lsl_fixture();
  switch action
    case 'start'
      xdf = varargin{1};
      names = varargin{2};
      fifo = [xdf '.fifo'];
      for old = {xdf, [xdf '.log'], fifo}
        if exist(old{1}, 'file')
          delete(old{1});
        end
      end
      system(sprintf('mkfifo ''%s''', fifo));
      queries = sprintf(' "name=''%s''"', names{:});
      system(sprintf('''%s'' ''%s''%s < ''%s'' > ''%s.log'' 2>&1 &', ...
                     fullfile(f.tools, 'labrecorder-build', 'LabRecorderCLI'), xdf, queries, fifo, xdf));
      recorder = struct('xdf', xdf, 'fifo', fifo, 'stop', fopen(fifo, 'w'));
    case 'await'
      waited = tic();
      status = vx_core_mex('lsl_status');
      while ~status.has_consumers && toc(waited) < 30
        pause(0.1);
        status = vx_core_mex('lsl_status');
      end
      expect_true(status.has_consumers, 'LabRecorder subscribed');
      pause(varargin{1});
    case 'stop'
      recorder = varargin{1};
      pause(1);   % it pulls every half second or so: what reached it is written
      fprintf(recorder.stop, '\n');
      fclose(recorder.stop);
      waited = tic();
      while system(sprintf('pgrep -f ''LabRecorderCLI %s'' > /dev/null', recorder.xdf)) == 0 && toc(waited) < 30
        pause(0.2);
      end
      delete(recorder.fifo);
  end
end

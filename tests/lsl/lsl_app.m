function result = lsl_app(action, varargin)
% LSL_APP  vx_lsl_app, the headset on LSL without MATLAB, run in the background.
%   APP = LSL_APP('start', PREFIX, ARGS, ENV) runs the program beside the
%   gateway's MEX file with the command-line texts ARGS (a cell row) and
%   the environment assignments ENV (a text such as
%   'VXSIM_DROP_LINK_AFTER_S=3', or ''), its output in PREFIX.log, its
%   process id in PREFIX.pid and, once it ends, its exit code in
%   PREFIX.exit. LSL_APP('wait_line', APP, PATTERN, SECONDS) waits until
%   its output has a line matching PATTERN. CODE = LSL_APP('stop', APP)
%   sends it SIGINT and returns its exit code (NaN if it has not ended 30
%   s later). LSL_APP('kill', APP) ends it with SIGKILL if it still runs
%   (a test's cleanup). R = LSL_APP('run', ARGS) runs it to its end in the
%   foreground: R.code, R.out (its output).
  program = fullfile(fileparts(which('vx_core_mex')), 'vx_lsl_app');
  switch action
    case 'start'
      [prefix, args, env] = varargin{:};
      for ext = {'.log', '.pid', '.exit', '.sh'}
        if exist([prefix ext{1}], 'file')
          delete([prefix ext{1}]);
        end
      end
      quoted = sprintf(' ''%s''', args{:});
      % A shell of its own waits for it and keeps its exit code.
      handle = fopen([prefix '.sh'], 'w');
      fprintf(handle, '%s ''%s''%s > ''%s.log'' 2>&1 &\n', env, program, quoted, prefix);
      fprintf(handle, 'echo $! > ''%s.pid''\nwait $!\necho $? > ''%s.exit.part''\n', prefix, prefix);
      fprintf(handle, 'mv ''%s.exit.part'' ''%s.exit''\n', prefix, prefix);
      fclose(handle);
      system(sprintf('sh ''%s.sh'' > /dev/null 2>&1 &', prefix));
      lsl_wait_file([prefix '.pid'], 10);
      pause(0.1);
      result = struct('prefix', prefix, 'pid', str2double(fileread([prefix '.pid'])));
    case 'wait_line'
      [app, pattern, seconds] = varargin{:};
      started = tic();
      while isempty(regexp(read_log(app), pattern, 'once', 'lineanchors'))
        if toc(started) > seconds || exist([app.prefix '.exit'], 'file')
          error('lsl:timeout', 'vx_lsl_app printed no line like %s in %g s:\n%s', pattern, seconds, read_log(app));
        end
        pause(0.1);
      end
      result = [];
    case 'stop'
      app = varargin{1};
      system(sprintf('kill -INT %d', app.pid));
      result = NaN;
      started = tic();
      while ~exist([app.prefix '.exit'], 'file') && toc(started) < 30
        pause(0.1);
      end
      if exist([app.prefix '.exit'], 'file')
        result = str2double(fileread([app.prefix '.exit']));
      end
    case 'kill'
      app = varargin{1};
      if ~exist([app.prefix '.exit'], 'file')
        system(sprintf('kill -KILL %d 2> /dev/null', app.pid));
      end
      result = [];
    case 'run'
      args = varargin{1};
      quoted = sprintf(' ''%s''', args{:});
      [code, out] = system(sprintf('''%s''%s 2>&1', program, quoted));
      result = struct('code', code, 'out', out);
  end
end

function text = read_log(app)
  text = '';
  if exist([app.prefix '.log'], 'file')
    text = fileread([app.prefix '.log']);
  end
end

function prefix = lsl_start_program(name, args)
% LSL_START_PROGRAM  Start one of the tests' liblsl programs in the background.
%   PREFIX = LSL_START_PROGRAM(NAME, ARGS) runs TOOLS/NAME with the texts
%   ARGS (a cell row, the last naming its files' prefix in WORK) behind the
%   test's back, its output in PREFIX.log, after removing what a run before
%   left under PREFIX.
  f = lsl_fixture();
  prefix = fullfile(f.work, args{end});
  for ext = {'.ready', '.samples', '.desc', '.log', '.sent', '.done'}
    if exist([prefix ext{1}], 'file')
      delete([prefix ext{1}]);
    end
  end
  old = dir([prefix '-*']);   % a program's files of each round
  for k = 1:numel(old)
    delete(fullfile(fileparts(prefix), old(k).name));
  end
  args{end} = prefix;
  quoted = sprintf(' ''%s''', args{:});
  system(sprintf('''%s''%s > ''%s.log'' 2>&1 &', fullfile(f.tools, name), quoted, prefix));
end

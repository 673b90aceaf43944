function stamp = build_stamp(command, out_dir, stamp)
% BUILD_STAMP  The record of what each file of a build was built from.
%   STAMP = BUILD_STAMP('read', OUT_DIR) returns the record kept in OUT_DIR
%   (a struct: one text field per target, its inputs' BUILD_SIGNATURE when
%   it was built; no fields without a record). BUILD_STAMP('write',
%   OUT_DIR, STAMP) keeps STAMP there; BUILD_STAMP('forget', OUT_DIR)
%   removes it, so that a build cut short is never taken for up to date.
  file = fullfile(out_dir, 'vx_build.stamp');
  switch command
    case 'read'
      stamp = struct();
      if exist(file, 'file') ~= 2
        return;
      end
      lines = strsplit(fileread(file), sprintf('\n'));
      for k = 1:numel(lines)
        [target, rest] = strtok(lines{k}, sprintf('\t'));
        if ~isempty(target) && ~isempty(rest) && isvarname(target)
          stamp.(target) = rest(2:end);
        end
      end
    case 'write'
      targets = fieldnames(stamp);
      fid = fopen(file, 'w');
      if fid < 0
        error('vexora:build:failed', 'vx_build: could not write %s.', file);
      end
      for k = 1:numel(targets)
        fprintf(fid, '%s\t%s\n', targets{k}, stamp.(targets{k}));
      end
      fclose(fid);
    case 'forget'
      if exist(file, 'file') == 2
        delete(file);
      end
  end
end

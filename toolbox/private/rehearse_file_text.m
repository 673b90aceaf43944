function text = rehearse_file_text(name)
% REHEARSE_FILE_TEXT  What a rehearsal's child wrote to the file NAME, as text; '' for none.
%   TEXT = REHEARSE_FILE_TEXT(NAME): a child stopped before it wrote a file
%   leaves none, which the report shows as nothing rather than as a failure.
  text = '';
  fid = fopen(name, 'r');
  if fid >= 0
    text = fread(fid, Inf, '*char')';
    fclose(fid);
  end
end

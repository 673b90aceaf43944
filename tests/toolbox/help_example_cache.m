function cache = help_example_cache()
% HELP_EXAMPLE_CACHE  A folder for the recording that help examples share.
%   CACHE = HELP_EXAMPLE_CACHE() makes a new temporary folder and returns
%   the struct HELP_EXAMPLE_RUN fills with one short recording when an
%   example first needs one: folder, file, rec. Remove CACHE.folder after.
  cache = struct('folder', tempname(), 'file', '', 'rec', []);
  mkdir(cache.folder);
end


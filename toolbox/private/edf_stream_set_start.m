function edf_stream_set_start(w, start_time)
% EDF_STREAM_SET_START  Set the Unix time of sample 0 of a writer's file.
%   EDF_STREAM_SET_START(W, START_TIME) rewrites, at the next flush, the
%   header's start date and time (UTC, the second in which sample 0 falls)
%   and the "Startdate" of its recording identification. Nothing else
%   changes: annotation onsets count from sample 0, and every record's
%   time-keeping TAL, the first one's included, counts from there too; the
%   fraction of the second is not written (see EDF_IDENTITY), so no record
%   on disk needs rewriting.
  s = edf_stream_usable(w);
  if ~isnumeric(start_time) || ~isscalar(start_time) || isinf(start_time)
    check_misuse('', 'START_TIME must be Unix seconds or NaN.');
  end
  if isequaln(floor(double(start_time)), floor(s.start))
    return;  % the header holds the whole second only: nothing to rewrite
  end
  identity = edf_identity(s.ids, s.device, double(start_time));
  for name = {'recording', 'start_date', 'start_time'}
    s.header.(name{1}) = identity.(name{1});
  end
  s.start = double(start_time);
  s.start_dirty = true;
  w('state') = s;
end

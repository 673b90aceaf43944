function why = edf_header_problem(h, layout)
% EDF_HEADER_PROBLEM  What keeps a header from proving where its data records lie ('' when nothing does).
%   WHY = EDF_HEADER_PROBLEM(H, LAYOUT), with H and LAYOUT from
%   EDF_READ_HEADER (which refuses headers no reader can use), names the
%   first field that disagrees with the rest of the header or with the
%   file's size, as a text for a message. Only a header that passes can be
%   mended by VX_REPAIR: the record count a whole number from -1; the
%   digital ranges and samples per record whole numbers; every signal but
%   the annotations at one rate (the same samples per record); no signal and
%   no data record beyond 61440 bytes (EDF's limit, which the toolbox's
%   writer keeps); and a header that counts records with at least one
%   complete record on disk. A header that lies about its record size
%   would otherwise have its data cut away as the "partial record".
  limit = 61440;
  why = '';
  name = @(k) sprintf('signal %d ("%s")', k, h.label{k});
  if ~(h.records == round(h.records) && h.records >= -1)
    why = sprintf('its number of data records (%.10g) is neither -1 nor a count', h.records);
    return;
  end
  for field = {'digital_min', 'digital_max', 'samples'}
    row = edf_header_row(field{1});
    values = h.(field{1});
    k = find(values ~= round(values), 1);
    if ~isempty(k)
      why = sprintf('the %s of %s (%.10g) is not a whole number', row.title, name(k), values(k));
      return;
    end
  end
  notes = strcmp(h.label, 'EDF Annotations') | strcmp(h.label, 'BDF Annotations');
  data = find(~notes);
  if ~isempty(data)
    common = mode(h.samples(data));
    k = data(find(h.samples(data) ~= common, 1));
    if ~isempty(k)
      why = sprintf(['the samples per record of %s (%.10g) disagrees with the other signals'' %d ' ...
                     'in a record of %.10g s: a file holds one rate'], name(k), h.samples(k), common, ...
                    h.record_duration);
      return;
    end
  end
  k = find(layout.width * h.samples > limit, 1);
  if ~isempty(k)
    why = sprintf('the samples per record of %s (%.10g, %.10g bytes) exceeds the %d bytes of a data record', ...
                  name(k), h.samples(k), layout.width * h.samples(k), limit);
  elseif layout.record_bytes > limit
    why = sprintf('the samples per record of all signals make data records of %.10g bytes, beyond %d', ...
                  layout.record_bytes, limit);
  elseif h.records >= 1 && layout.records == 0
    why = sprintf(['its number of data records (%d) counts records of %d bytes, but the file holds ' ...
                   'not one whole'], h.records, layout.record_bytes);
  end
end

function layout = bv_layout()
% BV_LAYOUT  The BrainVision texts that BV_SAVE writes and BV_READ reads.
%   Titles of the header and marker files, the line end (CR LF, as the
%   format's own tools write it), the marker types: "New Segment" at
%   position 1 with the start's date, "Comment" for an annotation and "Bad
%   Interval" over positions without samples (lost samples, gaps; its
%   description the mark's "BAD ..." text, so MNE-Python's description
%   "Bad Interval/BAD ..." starts with "bad" and reject_by_annotation skips
%   it), the words that start a clock fit's line of the header's [Comment]
%   section, and the modulus of the stored counter.
  layout = struct('header_title', 'Brain Vision Data Exchange Header File Version 1.0', ...
                  'marker_title', 'Brain Vision Data Exchange Marker File, Version 1.0', ...
                  'newline', char([13 10]), 'segment', 'New Segment', 'comment', 'Comment', 'clock_fit', 'Clock fit', ...
                  'bad', 'Bad Interval', 'counter_modulus', 2^24);
end

function name = edf_sidecar(filename)
% EDF_SIDECAR  The events sidecar of an EDF+ or BDF+ file: FILENAME.events.tsv beside it.
%   NAME = EDF_SIDECAR(FILENAME) names the file that holds the annotations
%   a recording's file could not: "session.bdf" has "session.bdf.events.tsv".
%   The writer makes it only then, and marks the file (RECORDING_MARKS
%   'elsewhere'); VX_LOAD reads it back with the file.
  name = [filename '.events.tsv'];
end

function row = edf_header_row(name)
% EDF_HEADER_ROW  The row of EDF_HEADER_LAYOUT named NAME (its width, kind, scope and offset).
  layout = edf_header_layout();
  row = layout(strcmp({layout.name}, name));
end

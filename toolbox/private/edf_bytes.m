function bytes = edf_bytes(digital, bits)
% EDF_BYTES  Digital values as the file holds them: little-endian two's complement of 2 or 3 bytes.
%   BYTES = EDF_BYTES(DIGITAL, BITS) turns the R-by-K matrix DIGITAL into a
%   uint8 matrix of BITS/8 * R rows and K columns (column k: the bytes of
%   DIGITAL(:, k) in order).
  [rows, columns] = size(digital);
  [~, ~, endian] = computer();
  if bits == 16
    bytes = reshape(typecast(int16(digital(:)'), 'uint8'), 2, []);
  else
    bytes = reshape(typecast(int32(digital(:)'), 'uint8'), 4, []);
  end
  if endian == 'B'
    bytes = flipud(bytes);
  end
  bytes = reshape(bytes(1:bits / 8, :), rows * bits / 8, columns);
end

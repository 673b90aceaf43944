function bytes = edf_bytes(digital, bits)
% EDF_BYTES  Digital values as the file holds them: little-endian two's complement of 2 or 3 bytes.
%   BYTES = EDF_BYTES(DIGITAL, BITS) turns the R-by-K matrix DIGITAL into a
%   uint8 matrix of BITS/8 * R rows and K columns (column k: the bytes of
%   DIGITAL(:, k) in order). DIGITAL may be double or already int16 (16
%   bits) or int32 (24 bits).
  persistent little
  if isempty(little)
    [~, ~, endian] = computer();
    little = endian == 'L';
  end
  [rows, columns] = size(digital);
  if bits == 16
    bytes = typecast(int16(digital(:)), 'uint8');
    if ~little
      bytes = reshape(flipud(reshape(bytes, 2, [])), [], 1);
    end
  elseif little
    bytes = typecast(int32(digital(:)), 'uint8');
    bytes(4:4:end) = [];   % the sign byte; deleting in place is the fastest way in both hosts
  else
    bytes = flipud(reshape(typecast(int32(digital(:)), 'uint8'), 4, []));
    bytes = bytes(1:3, :);
  end
  bytes = reshape(bytes, rows * bits / 8, columns);
end

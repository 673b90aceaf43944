function buf = read_16bit(filename, offset, numwords)
% READ_16BIT  Stand-in for FieldTrip's compiled reader of EDF's 16-bit values, which Octave cannot load.
%   BUF = READ_16BIT(FILENAME, OFFSET, NUMWORDS) is NUMWORDS little-endian
%   16-bit integers from byte OFFSET of FILENAME, as a column of doubles.
%   FieldTrip's own fallback asks fread for 'bit16=>double', a precision
%   Octave 7 does not know.
  fid = fopen(filename, 'r', 'ieee-le');
  if fid < 0
    error('read_16bit:open', 'Cannot open %s.', filename);
  end
  closer = onCleanup(@() fclose(fid));
  fseek(fid, offset, 'bof');
  [buf, count] = fread(fid, numwords, 'int16=>double');
  if count < numwords
    error('read_16bit:short', 'Read %d of %d values from %s.', count, numwords, filename);
  end
end

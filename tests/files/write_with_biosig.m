function write_with_biosig(file)
% WRITE_WITH_BIOSIG  Write an EDF file with BioSig's writer (sopen/swrite/sclose), its texts in Latin-1.
%   WRITE_WITH_BIOSIG(FILE) writes what edflib_write.c writes: Fp1 =
%   20 sin(2 pi 5 t) and Fp2 = -15 + 10 cos(2 pi 3 t) at 100 Hz for 3 s,
%   the unit "µV" as the Latin-1 byte 0xB5, and an "EDF Annotations"
%   signal whose TALs hold the Latin-1 texts "café µV" at 0.5 s and
%   "Stim Ä" at 1.25 s for 0.5 s. BioSig's writer writes plain EDF and
%   knows no annotations, so the TAL bytes go in as that signal's digital
%   samples (HDR.FLAG.UCAL). The labels stay ASCII: with a Latin-1 label
%   BioSig's own header check fails in Octave 7 (regexprep on invalid
%   UTF-8).
  rate = 100;
  records = 3;
  t = (0:rate * records - 1)' / rate;
  eeg = [20 * sin(2 * pi * 5 * t), -15 + 10 * cos(2 * pi * 3 * t)];
  tals = {[double('+0') 20 20 0, double('+0.5') 20 double('caf') 233 32 181 double('V') 20 0], ...
          [double('+1') 20 20 0, double('+1.25') 21 double('0.5') 20 double('Stim ') 196 20 0], ...
          [double('+2') 20 20 0]};
  words = zeros(rate, records);
  for r = 1:records
    b = [tals{r}, zeros(1, 2 * rate - numel(tals{r}))];
    w = b(1:2:end) + 256 * b(2:2:end);   % little-endian int16, as the file holds them
    words(:, r) = w - 65536 * (w >= 32768);
  end
  HDR = struct('TYPE', 'EDF', 'FileName', file, 'NS', 3, 'SampleRate', rate, 'SPR', rate, 'NRec', records, ...
               'Dur', 1, 'GDFTYP', [3 3 3], 'T0', [2025 3 5 10 34 56]);
  HDR.AS.SPR = [rate; rate; rate];
  HDR.Label = {'Fp1'; 'Fp2'; 'EDF Annotations'};
  HDR.PhysDim = {char([181 86]); char([181 86]); ' '};
  HDR.PhysMax = [3276.7; 3276.7; 1];
  HDR.PhysMin = [-3276.8; -3276.8; -1];
  HDR.DigMax = [32767; 32767; 32767];
  HDR.DigMin = [-32768; -32768; -32768];
  HDR.Transducer = {''; ''; ''};
  HDR.PreFilt = blanks(80);
  HDR.PreFilt = repmat(HDR.PreFilt, 3, 1);
  HDR.FLAG.UCAL = 1;   % digital samples: the TAL bytes exactly
  HDR = sopen(HDR, 'w');
  if HDR.FILE.FID < 0
    error('check:biosig', 'BioSig could not open "%s" for writing.', file);
  end
  digital = round((eeg + 3276.8) / 6553.5 * 65535 - 32768);
  HDR = swrite(HDR, [digital, words(:)]);
  sclose(HDR);
end

function value = recording_counter_unwrap(stored, sample, modulus)
% RECORDING_COUNTER_UNWRAP  A sample counter read back whole from its values stored modulo MODULUS.
%   VALUE = RECORDING_COUNTER_UNWRAP(STORED, SAMPLE, MODULUS) takes the counter's
%   stored values at the positions SAMPLE. The counter counts samples, so
%   between two kept samples it advanced by about as many as their
%   positions did: that decides the lost multiples of the modulus, across
%   gaps too.
  if isempty(stored)
    value = stored;
    return;
  end
  stored = round(stored);
  base = stored(1) + modulus * round((sample(1) - stored(1)) / modulus);
  step = diff(stored);
  step = step + modulus * round((diff(sample) - step) / modulus);
  value = base + [0, cumsum(step)];
end

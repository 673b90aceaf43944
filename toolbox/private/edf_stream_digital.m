function [digital, s] = edf_stream_digital(s, x)
% EDF_STREAM_DIGITAL  Digital values of samples at the writer's next positions; clipping counted and marked.
%   [DIGITAL, S] = EDF_STREAM_DIGITAL(S, X) converts X (C-by-m, the rows'
%   units, at positions S.next onwards) to the file's digital values (not yet
%   rounded; EDF_STREAM_RECORDS rounds them): values
%   beyond a row's range (+-Inf too) become its limit, NaN becomes physical
%   0; both are counted per row and their spans marked (EDF_STREAM_SPANS).
%   The counter row is stored modulo the format's range.
  r = s.ranges;
  % One multiply and one add a value: the scale folded into an offset. The
  % values are rounded where they become integers of the file's width
  % (EDF_STREAM_RECORDS), which rounds as ROUND does (half away from 0):
  % one pass fewer over the data.
  scale = 1 ./ r.step(:);
  digital = bsxfun(@plus, bsxfun(@times, x, scale), r.digital_min(:) - r.physical_min(:) .* scale);
  counter = r.counter;
  if any(counter)
    digital(counter, :) = mod(round(x(counter, :)), r.modulus) + min(r.digital_min);
  end
  % Beyond the digital range is beyond the physical one (+-Inf included):
  % a value rounds beyond it from half a step past its limit on. Most
  % blocks hold neither clipped nor NaN values: a sum and a max and min
  % over the block tell, and the masks are made only when needed.
  dmin = r.digital_min(:);   % per row: the counter's range is one wider
  dmax = r.digital_max(:);
  missing = [];
  if isnan(sum(digital(:)))   % NaN (or +Inf beside -Inf) somewhere
    missing = isnan(digital);
  end
  clipped = [];
  if any(max(digital, [], 2) >= dmax + 0.5) || any(min(digital, [], 2) <= dmin - 0.5)
    clipped = bsxfun(@ge, digital, dmax + 0.5) | bsxfun(@le, digital, dmin - 0.5);
    digital = bsxfun(@min, bsxfun(@max, digital, dmin), dmax);
  end
  if any(missing(:))
    fill = repmat(r.fill(:), 1, size(x, 2));
    digital(missing) = fill(missing);
  end
  % Only an open span needs a look when nothing new happened.
  if any(clipped(:)) || ~isempty(s.open_spans.clipped)
    if isempty(clipped)
      clipped = false(size(digital));
    end
    s.clipped = s.clipped + sum(clipped, 2)';
    s = edf_stream_spans(s, 'clipped', clipped);
  end
  if any(missing(:)) || ~isempty(s.open_spans.nan)
    if isempty(missing)
      missing = false(size(digital));
    end
    s.nans = s.nans + sum(missing, 2)';
    s = edf_stream_spans(s, 'nan', missing);
  end
end

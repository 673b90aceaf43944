function at = file_next_at(mask, from)
% FILE_NEXT_AT  The first position at or after each of FROM where MASK holds.
%   AT = FILE_NEXT_AT(MASK, FROM) for a logical row MASK and positions FROM
%   (1-based) gives, for each, the first position >= it where MASK is true
%   (Inf where there is none), in one pass over MASK.
  where = [find(mask), Inf];
  before = cumsum([0, mask]);
  at = where(before(from) + 1);
end

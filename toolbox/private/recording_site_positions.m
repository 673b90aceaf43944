function xyz = recording_site_positions(sites, radius)
% RECORDING_SITE_POSITIONS  Idealised positions of 10-20 / 10-10 sites on a spherical head.
%   XYZ = RECORDING_SITE_POSITIONS(SITES, RADIUS) returns an N-by-3 matrix of
%   x, y, z for the cell SITES (NaN rows for names the system does not
%   have), on a sphere of RADIUS around the head's centre: x toward the
%   right ear (T8), y toward the nasion (over Fpz), z toward the vertex
%   (Cz). The positions follow the system's construction, not a
%   measurement: the midline from nasion to inion and the ring through T7
%   are divided in steps of 10% (18 degrees), Cz at the top, the ring
%   (Fpz, Fp1, AF7, F7, FT7, T7, TP7, P7, PO7, O1, Oz) 18 degrees above the
%   equator, the sites of number 9 and 10 on the equator. Between the
%   midline site of a row (Fz) and its site on the ring (F7), the sites 1,
%   3, 5 lie at a quarter, a half and three quarters of the arc through
%   the row's three sites (F7, Fz, F8); even numbers mirror odd ones to
%   the right. T3, T4, T5, T6 are the older names of T7, T8, P7, P8.
  % row: name, midline polar angle from Cz (degrees; negative: behind Cz),
  % azimuth of its number 7 from the front toward the left (the ring)
  rows = {
    'Fp',  72, 18
    'AF',  54, 36
    'F',   36, 54
    'FC',  18, 72
    'C',    0, 90
    'CP', -18, 108
    'P',  -36, 126
    'PO', -54, 144
    'O',  -72, 162
  };
  aliases = {'T3', 'T7'; 'T4', 'T8'; 'T5', 'P7'; 'T6', 'P8'};
  % names whose row has another letter than its ring site
  rings = {'FT', 'FC'; 'T', 'C'; 'TP', 'CP'};
  xyz = NaN(numel(sites), 3);
  for k = 1:numel(sites)
    name = sites{k};
    hit = find(strcmpi(name, aliases(:, 1)), 1);
    if ~isempty(hit)
      name = aliases{hit, 2};
    end
    token = regexp(name, '^([A-Za-z]+?)(z|Z|\d+)$', 'tokens', 'once');
    if isempty(token)
      continue;
    end
    prefix = token{1};
    number = token{2};
    ring = find(strcmpi(prefix, rings(:, 1)), 1);
    on_ring = ~isempty(ring);
    if on_ring
      prefix = rings{ring, 2};
    end
    row = find(strcmpi(prefix, rows(:, 1)), 1);
    if isempty(row)
      continue;
    end
    polar = rows{row, 2};
    azimuth = rows{row, 3};
    midline = sphere_point(abs(polar), 180 * (polar < 0), 1);
    if lower(number(1)) == 'z'
      if ~on_ring
        xyz(k, :) = midline;
      end
      continue;
    end
    n = str2double(number);
    left = mod(n, 2) == 1;
    odd = n - ~left;
    if ismember(row, [1, 9]) && ~on_ring
      allowed = 1;               % Fp1, O1: on the ring
    elseif on_ring
      allowed = [7, 9];          % FT7, T7, TP7 on the ring; T9, TP9 on the equator
    else
      allowed = [1, 3, 5, 7, 9];
    end
    if ~ismember(odd, allowed)
      continue;
    elseif odd == 9
      p = sphere_point(90, azimuth, 1);
    elseif odd == 7 || ismember(row, [1, 9])
      p = sphere_point(72, azimuth, 1);
    else
      p = on_arc(midline, sphere_point(72, azimuth, 1), (odd + 1) / 8);
    end
    if ~left
      p(1) = -p(1);
    end
    xyz(k, :) = p;
  end
  xyz = xyz * radius;
end

function p = sphere_point(polar, azimuth, radius)
  % POLAR from +z, AZIMUTH from +y toward the left (-x), degrees.
  p = radius * [-sind(polar) * sind(azimuth), sind(polar) * cosd(azimuth), cosd(polar)];
end

function p = on_arc(m, l, fraction)
  % The point FRACTION of the way from M to L along the circle through L,
  % M and L's mirror image (x negated): the sphere cut by their plane.
  r = [-l(1), l(2), l(3)];
  u = l - m;
  v = r - m;
  w = cross(u, v);
  centre = m + (cross(w, u) * dot(v, v) + cross(v, w) * dot(u, u)) / (2 * dot(w, w));
  a = m - centre;
  b = l - centre;
  angle = atan2(norm(cross(a, b)), dot(a, b));
  normal = cross(a, b) / norm(cross(a, b));
  turned = fraction * angle;
  p = centre + a * cos(turned) + cross(normal, a) * sin(turned);
end

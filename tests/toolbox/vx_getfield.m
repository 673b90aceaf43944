function value = vx_getfield(s, name)
% VX_GETFIELD  S.(NAME), for use inside an expression.
  value = s.(name);
end

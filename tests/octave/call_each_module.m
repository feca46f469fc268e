function call_each_module ()
  % Calls each of the six modules once, from wherever the path finds them, on a case with a
  % known answer; an error names the module that is missing or wrong.
  [roots, factors, ok, perm] = conechol ([3; 1; 1; 0; 0; 4], struct ('q', 2, 's', 2));
  same ('conechol', {roots, factors, ok, perm}, {2, [2; 0; 0; 1], 1, [2; 1]}, 0);

  same ('lornegroot', lornegroot ([5; 3; 4], 0, struct ('q', 3)), [Inf; -Inf; -Inf], 0);

  z = [0.5; -2; 3];   % the identity's scaling map leaves z as it is, up to rounding
  same ('lorwmul', lorwmul ([1; sqrt(2); 0; 0], 1, z, struct ('l', 1, 'q', 3)), z, eps);

  id = [sqrt(2); 0; 0];
  [v, w, e] = lordirv ([5; 3; 4], 1, id, 1, id, [0; 10 / sqrt(2)], 1, struct ('q', 3));
  same ('lordirv', [v; w; e], [[3; 4] / (5 * sqrt(2)); id; 1], eps);

  L = sparse ([1 2 4 5 2 4 5 3 6 4 5 6 5 6 6], [1 1 1 1 2 2 2 3 3 4 4 4 5 5 6], 1, 6, 6);
  B1 = snodepattern (struct ('L', L, 'xsuper', [1 3 4 7]), sparse ([5 3 2 5], [1 2 3 3], 1, 6, 3));
  same ('snodepattern', B1, sparse ([1:5, 3, 1:5], [1 1 1 1 1 2 3 3 3 3 3], 1, 6, 3), 0);

  [hi, lo] = ddsum ([1; 1], [0; 2^-60], [2^53; 1]);
  same ('ddsum', {hi, lo}, {[2^53; 2], [1; 2^-60]}, 0);
  printf ('== each module called once: right answers\n');
end

function same (name, got, want, tol)
  try
    assert (got, want, tol);
  catch err
    error ('%s (%s) gives a wrong answer:\n%s', name, which (name), err.message);
  end
end

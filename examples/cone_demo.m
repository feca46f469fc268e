% cone_demo: each of the six modules on a small example, with what its result means, then the
% worked example (worked_example.m), which shows what the cone modules are for.
%
% Run from the top of the project after building (scripts/demo.sh does both):
%   addpath('build/octave'); addpath('examples'); cone_demo

printf ('== conechol: Lorentz determinant roots, PSD Cholesky factors, inside-the-cone flag\n');
K = struct ('l', 1, 'q', 3, 's', 2);
x = [7; 3; 1; 1; 4; 2; 2; 5];   % linear 7, Lorentz block (3, 1, 1), PSD block [4 2; 2 5]
[d, factors, ok] = conechol (x, K);
printf ('d = %s (sqrt((3^2 - 1 - 1)/2) = %.6g), ok = %d\n', mat2str (d, 6), sqrt (3.5), ok);
printf ('ok = 1: the Lorentz determinant is not negative and the PSD block has positive pivots;\n');
printf ('it does not test x1 >= 0, the linear part or NaN (help conechol, "What ok tests")\n');
printf ('factor block U + U'' - diag(diag(U)) = %s, so U = [2 1; 0 2]\n', mat2str (reshape (factors, 2, 2)));

printf ('\n== lornegroot: x^(-1/2) block by block, given the roots from conechol\n');
K = struct ('l', 1, 'q', [3, 2]);
x = [7; 3; 1; 1; 2; 1];          % linear entry 7, then (3, 1, 1) and (2, 1)
d = conechol (x, K);             % determinant roots sqrt(7/2) and sqrt(3/2)
y = lornegroot (x, d, K);
printf ('y = %s\n', mat2str (y', 6));

printf ('\n== lorwmul: the scaling map P(p^(1/2)) applied block by block\n');
% y is x^(-1/2) with the roots 1./sqrt(d): its map applied twice is P(x^(-1/2)), which takes
% x to the identity (sqrt2, 0, 0, sqrt2, 0).
Kq = struct ('q', K.q);          % y and the results hold the Lorentz part only
e = lorwmul (y, 1 ./ sqrt (d), lorwmul (y, 1 ./ sqrt (d), x(2:end), Kq), Kq);
printf ('P(x^(-1/2)) x = %s\n', mat2str (e', 6));
printf ('largest difference from the identity: %.3g\n', max (abs (e - [sqrt(2); 0; 0; sqrt(2); 0])));

printf ('\n== lordirv: scaled block, its root and its frame direction\n');
id = [sqrt(2); 0; 0];            % scaling by the identity leaves q and p as they are
[v, w, e] = lordirv ([5; 3; 4], 1, id, 1, id, [0; 10 / sqrt(2)], 1, struct ('q', 3));
printf ('v = %s (the frame direction (3, 4)/(5 sqrt2) of (5, 3, 4)), w = %s, e = %g\n', ...
        mat2str (v', 6), mat2str (w', 6), e);

printf ('\n== snodepattern: rows a supernodal backward solve reaches\n');
L = sparse ([1 2 4 5 2 4 5 3 6 4 5 6 5 6 6], [1 1 1 1 2 2 2 3 3 4 4 4 5 5 6], 1, 6, 6);
Lstruct = struct ('L', L, 'xsuper', [1 3 4 7]);   % supernodes {1,2}, {3}, {4,5,6}
B = sparse ([5 3 2 5], [1 2 3 3], 1, 6, 3);       % columns with rows 5; 3; 2 and 5
B1 = snodepattern (Lstruct, B);
row = @(M, i) sprintf ('%d ', full (M(i,:) ~= 0));
printf ('row   pattern of L    B       B1 = snodepattern (Lstruct, B)\n');
for i = 1:6
  printf ('%2d    %s   %s   %s\n', i, row (L, i), row (B, i), row (B1, i));
end
printf ('supernode {4,5,6} is not fundamental (column 6 has the children 3 and 5), so the\n');
printf ('columns that reach it mark row 3 as well; with xsuper = 1:7 the result is exact\n');

printf ('\n== ddsum: double-double sums (h + l) + y\n');
[hi, lo] = ddsum ([1; 1], [0; 2^-60], [2^53; 1]);
printf ('hi = %s, lo = %s: 2^53 + 1 and 2 + 2^-60, both carried exactly\n', ...
        mat2str (hi', 17), mat2str (lo', 17));

printf ('\n========== worked example ==========\n');
worked_example

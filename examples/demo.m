% demo: the modules on small examples, with what each result means.
%
% Run from the top of the project after building (scripts/demo.sh does both):
%   addpath('build/octave'); addpath('examples'); demo

s2 = sqrt (2);
printf ('Cone structure: a linear part of 1 entry and two Lorentz blocks of sizes 3 and 2.\n');
K = struct ('l', 1, 'q', [3, 2]);
x = [7; 3; 1; 1; 2; 1];           % linear entry 7, then (3, 1, 1) and (2, 1)
d = zeros (2, 1);                  % determinant roots sqrt((x1^2 - |x2|^2)/2)
d(1) = sqrt ((3^2 - 1 - 1) / 2);
d(2) = sqrt ((2^2 - 1) / 2);

y = lornegroot (x, d, K);
printf ('\nlornegroot: inverse square roots of the Lorentz blocks\n');
disp (y');

% y is x^(-1/2): applying the scaling map of y twice to x gives the identity (sqrt2, 0, ...).
Kq = struct ('q', K.q);          % y holds the Lorentz part only
e = lorwmul (y, 1 ./ sqrt (d), lorwmul (y, 1 ./ sqrt (d), x(2:end), Kq), Kq);
printf ('lorwmul: P(x^(-1/2)) applied to x, block by block (should be (sqrt2, 0, 0, sqrt2, 0))\n');
disp (e');
printf ('largest difference from the identity: %.3g\n', max (abs (e - [s2; 0; 0; s2; 0])));

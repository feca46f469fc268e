% worked_example: what the cone modules are for, step by step, against plain Octave.
%
% An interior-point method for cones keeps a primal point x and a dual point s inside the
% cone, and at every iteration it (1) checks that they are inside, (2) forms square roots and
% inverse square roots of cone blocks and (3) applies scaling maps built from them.  This
% script does that for a cone with a linear part, two Lorentz (second-order) blocks, a real
% symmetric and a complex Hermitian semidefinite block: conechol checks both points and
% factors their PSD blocks, and conechol, lornegroot and lorwmul together form the
% Nesterov-Todd scaling point w of the Lorentz blocks, the point with P(w) s = x.  Every
% module result is set against a plain computation from eigenvalues (the Lorentz
% eigen-decomposition on its two frame vectors; chol and eig for the PSD blocks) and the
% differences are printed; they are at rounding level, or the script stops with an error.
%
% Run from the top of the project after building (scripts/demo.sh does both):
%   addpath('build/octave'); addpath('examples'); worked_example

1;  % a script file: the plain helpers below are defined before they are used

% Lorentz block convention: x = (x1, x2), eigenvalues l1,2 = (x1 -+ |x2|)/sqrt(2) on the frame
% vectors c1,2 = (1, -+ x2/|x2|)/sqrt(2), so that x = l1*c1 + l2*c2 and c1 + c2 = (sqrt2, 0).
function [l1, l2, c1, c2] = lorentz_eig (x)
  t = x(2:end);
  r = norm (t);
  u = t / r;
  if (r == 0)
    u = [1; zeros(numel (t) - 1, 1)];   % a multiple of the identity: any frame will do
  end
  l1 = (x(1) - r) / sqrt (2);
  l2 = (x(1) + r) / sqrt (2);
  c1 = [1; -u] / sqrt (2);
  c2 = [1; u] / sqrt (2);
end

% The determinant root sqrt(l1*l2).
function d = detroot (x)
  [l1, l2] = lorentz_eig (x);
  d = sqrt (l1 * l2);
end

% f applied to the eigenvalues of a Lorentz block, on the same frame.
function y = lorentz_fun (x, f)
  [l1, l2, c1, c2] = lorentz_eig (x);
  y = f (l1) * c1 + f (l2) * c2;
end

% The Jordan product x o y = ((x'*y)/sqrt2, (x1*y2 + y1*x2)/sqrt2).
function p = jordan (x, y)
  p = [x' * y; x(1) * y(2:end) + y(1) * x(2:end)] / sqrt (2);
end

% The quadratic representation P(u) z = 2 u o (u o z) - (u o u) o z.
function z = quadrep (u, z)
  z = 2 * jordan (u, jordan (u, z)) - jordan (jordan (u, u), z);
end

% g applied block by block to the Lorentz-part vectors in varargin.
function y = per_block (sizes, g, varargin)
  y = [];
  at = 0;
  for n = sizes
    blocks = cellfun (@(v) v(at+1:at+n), varargin, 'UniformOutput', false);
    y = [y; g(blocks{:})];
    at += n;
  end
end

function report (what, got, want)
  d = max (abs (got(:) - want(:)));
  scale = max ([abs(want(:)); 1]);
  printf ('  %-52s max |difference| = %.1e  (%.1f eps)\n', what, d, d / (eps * scale));
  if (! (d <= 64 * eps * scale))
    error ('worked_example: %s differs by %g, more than rounding', what, d);
  end
end

function [X, H] = psd_blocks (v, at)
  % The real 3x3 and the complex 2x2 block of a cone vector, from entry at + 1 on.
  X = reshape (v(at+1:at+9), 3, 3);
  H = reshape (v(at+10:at+13), 2, 2) + 1i * reshape (v(at+14:at+17), 2, 2);
end

% ---------------------------------------------------------------------------------------
printf ('The cone: 1 linear entry, Lorentz blocks of sizes 3 and 2, a real symmetric PSD\n');
printf ('block of order 3 and a complex Hermitian one of order 2.\n');
K = struct ('l', 1, 'q', [3 2], 's', [3 2], 'rsdpN', 1);
Kq = struct ('q', K.q);   % for Lorentz-part vectors, which carry no linear part
q = 1 + (1:sum (K.q));    % where the Lorentz part lies in a cone vector

X = [2 1 0; 1 3 1; 0 1 4];
H = [3, 1-1i; 1+1i, 2];
x = [2; 3; 1; -1; 2; 1; X(:); real(H(:)); imag(H(:))];
S = [2 0 1; 0 2 0; 1 0 3];
G = [2, 1i; -1i, 3];
s = [0.5; 2; 0.5; 1; 1.5; -1; S(:); real(G(:)); imag(G(:))];

% ---------------------------------------------------------------------------------------
printf ('\n1. Inside the cone?  conechol tests every block and factors the PSD ones.\n');
[dx, fx, okx] = conechol (x, K);
[ds, fs, oks] = conechol (s, K);
printf ('  flag for x: %d, for s: %d (1: every Lorentz determinant >= 0, every PSD pivot > 0)\n', okx, oks);
% The flag does not look at the linear part, the sign of x1 or NaN: those are checked here.
starts = 1 + [0, cumsum(K.q(1:end-1))];   % each Lorentz block's first entry in x(q)
inside = @(v, ok) ok && all (isfinite (v)) && all (v(1:K.l) >= 0) && all (v(q(starts)) >= 0);
printf ('  with the linear part, x1 >= 0 and finiteness checked too: x %d, s %d\n', ...
        inside (x, okx), inside (s, oks));
if (! inside (x, okx) || ! inside (s, oks))
  error ('worked_example: the example points should lie inside the cone');
end
report ('Lorentz roots of x against sqrt(l1*l2)', dx, per_block (K.q, @detroot, x(q)));
report ('Lorentz roots of s against sqrt(l1*l2)', ds, per_block (K.q, @detroot, s(q)));
[Fx, Fh] = psd_blocks (fx, 0);
report ('real factor of x against chol(X)', triu (Fx), chol (X));
report ('complex factor of x against chol(H)', triu (Fh), chol (H));
report ('squared diagonal product against prod(eig(X))', prod (diag (Fx))^2, prod (eig (X)));
printf ('  each factor block is stored completed, U + U'' - diag(diag(U)):\n');
disp (Fx);

[~, fp, ~, perm] = conechol (x, K);
[R, ~] = psd_blocks (fp, 0);
p = perm(1:3)';
printf ('  with four outputs the blocks are pivoted; pivot order of X: %s\n', mat2str (p));
report ('pivoted factor: R''*R against X(p, p)', triu (R)' * triu (R), X(p, p));

bad = x;
bad(2) = 1;            % first Lorentz block (1, 1, -1): 1 < |(1, -1)|, outside the cone
[~, ~, okbad] = conechol (bad, K);
Xbad = [1 2 0; 2 1 0; 0 0 1];   % symmetric, eigenvalues -1, 1, 3: not positive definite
[~, ~, okpsd] = conechol ([x(1:6); Xbad(:); x(16:end)], K);
printf ('  a Lorentz block outside the cone gives flag %d; an indefinite PSD block, flag %d\n', ...
        okbad, okpsd);

% ---------------------------------------------------------------------------------------
printf ('\n2. Inverse square roots: lornegroot takes the roots conechol returned as d.\n');
yx = lornegroot (x, dx, K);
report ('x^(-1/2) against l^(-1/2) on the frame of x', yx, ...
        per_block (K.q, @(b) lorentz_fun (b, @(l) 1 / sqrt (l)), x(q)));
report ('x^(-1/2) o x^(-1/2) o x against the identity', ...
        per_block (K.q, @(b, y) jordan (jordan (y, y), b), x(q), yx), ...
        per_block (K.q, @(b) [sqrt(2); zeros(numel (b) - 1, 1)], x(q)));

% ---------------------------------------------------------------------------------------
printf ('\n3. Scaling: lorwmul applies P(p^(1/2)) for a point p with roots from conechol.\n');
z = s(q);
t = lorwmul (x, dx, z, K);                                  % P(x^(1/2)) s
report ('P(x^(1/2)) s against 2u o (u o s) - (u o u) o s', t, ...
        per_block (K.q, @(b, v) quadrep (lorentz_fun (b, @sqrt), v), x(q), z));
% x^(-1/2) has the determinant root 1/sqrt(dx): P((x^(-1/2))^(1/2)) twice is P(x^(-1/2)),
% the inverse of P(x^(1/2)), so it takes t back to s.
back = lorwmul (yx, 1 ./ sqrt (dx), lorwmul (yx, 1 ./ sqrt (dx), t, Kq), Kq);
report ('P(x^(-1/2)) P(x^(1/2)) s against s', back, z);

printf ('\n   The Nesterov-Todd point w = P(x^(1/2)) (P(x^(1/2)) s)^(-1/2), with P(w) s = x:\n');
[dt, ~, okt] = conechol (t, Kq);                            % the roots of t
printf ('   t = P(x^(1/2)) s lies inside the cone as well: flag %d\n', okt);
r = lornegroot (t, dt, Kq);                                 % t^(-1/2)
w = lorwmul (x, dx, r, K);                                  % P(x^(1/2)) t^(-1/2)
wplain = per_block (K.q, @(b, v) quadrep (lorentz_fun (b, @sqrt), ...
                    lorentz_fun (quadrep (lorentz_fun (b, @sqrt), v), @(l) 1 / sqrt (l))), x(q), z);
report ('w against the same formula from eigenvalues', w, wplain);
report ('P(w) s against x', per_block (K.q, @(wb, v) quadrep (wb, v), w, z), x(q));
printf ('   w = %s\n', mat2str (w', 6));
printf ('\nEvery module result agrees with the plain computation to rounding level.\n');

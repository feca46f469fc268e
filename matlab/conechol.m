function varargout = conechol (varargin)
%CONECHOL  Lorentz determinant roots and PSD Cholesky factors of a cone vector.
%   [roots, factors, ok] = conechol(x, K)
%   [roots, factors, ok, perm] = conechol(x, K)
%
%   Tests in one call whether x lies in the cone described by K: every Lorentz
%   block must have a non-negative determinant and every PSD block must be
%   positive definite.  On the way it returns the determinant root of every
%   Lorentz block and the Cholesky factor of every PSD block.  With exactly
%   four outputs the PSD blocks are factored with symmetric (diagonal)
%   pivoting and perm receives the pivot order; with one to three outputs
%   there is no pivoting.  A call may ask for fewer outputs; it then receives
%   the leading ones.
%
%   Inputs
%     x        real full double vector laid out by K (see below), with at
%              least K.l + sum(K.q) + sum(n^2, real PSD blocks)
%              + sum(2*n^2, complex PSD blocks) elements.  Without pivoting
%              only the upper triangle of each PSD block is read; with four
%              outputs each PSD block must hold the full matrix.
%     K        cone structure.  Uses l, q, s and rsdpN, and the precomputed
%              rLen, hLen, qMaxn, rMaxn, hMaxn and blkstart when all six are
%              present (they must then cover the blocks).  K.f and K.r must be
%              well-formed, but nothing is skipped for them: x starts with its
%              linear part.
%
%   Outputs
%     roots    numel(K.q)-by-1: entry i is sqrt((x1^2 - |x2|^2)/2) for
%              Lorentz block i = (x1, x2).
%     factors  (sum(n^2, real) + sum(2*n^2, complex))-by-1, laid out like the
%              PSD part of x: each block holds U + U' - diag(diag(U)), its
%              upper triangular factor U (A = U'*U) with the mirror image U'
%              below the diagonal; for a complex block U' is the conjugate
%              transpose and the imaginary diagonal is +0.  With pivoting the
%              factor is R with R'*R = A(p, p), p the block's part of perm.
%     ok       1-by-1 flag: 1 when every test passed, 0 when a Lorentz block
%              has a negative determinant (x1^2 < |x2|^2; the boundary
%              x1^2 = |x2|^2 passes) or a Cholesky pivot is not positive (a
%              semidefinite but singular block fails).  Only the sign of the
%              determinant is tested, so a block with x1 < 0 can pass.  After
%              a failure the roots from the failing block on are 0; the
%              factors of the failing block and those after it are 0 (with
%              pivoting) or the input (without); when a Lorentz block fails no
%              PSD block is factored.
%     perm     (sum of the PSD orders)-by-1: for every PSD block, its pivot
%              order, 1-based within the block.  Only with four outputs.
%
%   Cone structure K and vector layout
%     K.l      linear entries at the front of x (skipped here)
%     K.q      Lorentz block sizes, each at least 1 (K.q = 0: none)
%     K.s      PSD orders: the real symmetric blocks first, then the complex
%              Hermitian ones
%     K.rsdpN  how many leading K.s blocks are real (default: all)
%     x = [linear | Lorentz 1 | ... | real PSD n*n, column-major | ...
%          | complex PSD: n*n real parts, then n*n imaginary parts | ...]
%
%   Example
%     K = struct('l', 1, 'q', 3, 's', 2);
%     x = [7; 3; 1; 1; 4; 2; 2; 5];        % linear 7, block (3,1,1), [4 2; 2 5]
%     [roots, factors, ok] = conechol(x, K)   % roots = sqrt(7/2), ok = 1
%     U = triu(reshape(factors, 2, 2))        % [2 1; 0 2], U'*U = [4 2; 2 5]
%
%   Bad arguments raise an error with an identifier such as conechol:badCone
%   or conechol:tooShort.
%
%   See also LORNEGROOT, LORWMUL, LORDIRV, CHOL.

  error ('conechol:notBuilt', ...
         'conechol is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

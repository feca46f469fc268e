function varargout = lornegroot (varargin)
%LORNEGROOT  Inverse square root of every Lorentz block of a cone vector.
%   y = lornegroot(x, d, K)
%
%   For every Lorentz block x_i = (x1, x2) of x, with d(i) its determinant
%   root sqrt((x1^2 - |x2|^2)/2), returns the block's inverse square root
%   x_i^(-1/2): the element with the eigenvalues 1/sqrt(l1) and 1/sqrt(l2)
%   on the same frame as x_i, where l1, l2 = (x1 -+ |x2|)/sqrt(2) are the
%   eigenvalues of x_i.  For a block of size n:
%     r = sqrt(2*d + sqrt(2)*x1),  y1 = x1/(d*r) + sqrt(2)/r,
%     y2 = -x2/(d*r).
%   The module does not compute d itself: the roots that conechol returns
%   for the same x are exactly what it takes.  A block outside the cone, or a
%   d that is not its root, gives a meaningless (possibly NaN) block; a zero
%   d gives infinities.
%
%   Inputs
%     x   real full double vector laid out by K, at least K.l + sum(K.q)
%         elements; its first K.l entries (the linear part) are skipped.
%     d   real full double vector, numel(K.q) elements: d(i) belongs to
%         Lorentz block i.
%     K   cone structure.  Uses l and q; its other fields (f, r, s, rsdpN
%         and the precomputed rLen, hLen, qMaxn, rMaxn, hMaxn, blkstart) must
%         be well-formed but do not change the result.  Nothing is skipped
%         for K.f.
%
%   Output
%     y   sum(K.q)-by-1, a Lorentz-part vector: only the Lorentz blocks,
%         block 1 from y(1), each block where its sizes put it.
%
%   Cone structure K and vector layout
%     K.l   linear entries at the front of x
%     K.q   Lorentz block sizes, each at least 1 (K.q = 0: none)
%     x = [linear (K.l) | Lorentz 1 (K.q(1)) | Lorentz 2 | ... | PSD part]
%     y = [Lorentz 1 | Lorentz 2 | ...]
%
%   Example
%     K = struct('l', 1, 'q', [3 2]);
%     x = [7; 3; 1; 1; 2; 1];          % linear 7, blocks (3,1,1) and (2,1)
%     d = conechol(x, K);              % determinant roots sqrt(7/2), sqrt(3/2)
%     y = lornegroot(x, d, K)          % 5-by-1: x^(-1/2), block by block
%     b = y(1:3);                      % block 1 squared in the Jordan product
%     [b'*b; 2*b(1)*b(2:3)] / sqrt(2)  % is x^(-1) = [3; -1; -1] / d(1)^2
%
%   Bad arguments raise an error with an identifier such as lornegroot:badCone
%   or lornegroot:tooShort.
%
%   See also CONECHOL, LORWMUL, LORDIRV.

  error ('lornegroot:notBuilt', ...
         'lornegroot is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

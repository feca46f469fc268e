function varargout = lordirv (varargin)
%LORDIRV  Lorentz scaled blocks, their roots and frame directions, block by block.
%   v = lordirv(p, a, r, sigma, q, lambda, delta, K)
%   [v, w] = lordirv(p, a, r, sigma, q, lambda, delta, K)
%   [v, w, e] = lordirv(p, a, r, sigma, q, lambda, delta, K)
%
%   For every Lorentz block i, with b(i) = a(i)/delta(i):
%     w_i = P(r_i^(1/2)) q_i when sigma(i) is the determinant root of r_i
%           (the same map as lorwmul, by another formula: the two are not
%           equal bit for bit),
%     e(i) = sigma(i)*b(i), the determinant root of w_i when b(i) is that of
%           q_i,
%     v_i  = z2/(l2 - l1) = z2/(sqrt(2)*|z2|) when lambda's pair (l1, l2)
%           for block i holds the eigenvalues l1 < l2 of
%           z = P(w_i^(-1/2)) P(r_i^(1/2)) p_i: the tail of the Jordan-frame
%           vector of z for its larger eigenvalue.  When l1 >= l2, v_i = 0.
%   The formulas are evaluated whatever the inputs; they carry the meaning
%   above only when r_i and q_i lie inside the cone and sigma, b and lambda
%   are what they stand for.
%
%   Inputs
%     p       real full double vector laid out by K, at least K.l + sum(K.q)
%             elements; its first K.l entries are skipped.
%     a       numel(K.q) elements, one per Lorentz block.
%     r       like p: K.l + sum(K.q) elements, linear part skipped.
%     sigma   numel(K.q) elements.
%     q       Lorentz-part vector, sum(K.q) elements, block 1 from q(1).
%     lambda  K.l + 2*numel(K.q) elements: the first K.l are skipped, then
%             one pair (l1, l2) per Lorentz block.
%     delta   numel(K.q) elements.
%     K       cone structure.  Uses l and q; its other fields (f, r, s,
%             rsdpN and the precomputed rLen, hLen, qMaxn, rMaxn, hMaxn,
%             blkstart) must be well-formed but do not change the result.
%             Nothing is skipped for K.f.
%   All inputs are real full double arrays.
%
%   Outputs
%     v   (sum(K.q) - numel(K.q))-by-1: n - 1 entries for a block of size n.
%     w   sum(K.q)-by-1, laid out like q.
%     e   numel(K.q)-by-1.
%
%   Cone structure K and vector layout
%     K.l   linear entries at the front of p, r and lambda
%     K.q   Lorentz block sizes, each at least 1 (K.q = 0: none)
%     p = r = [linear (K.l) | Lorentz 1 (K.q(1)) | Lorentz 2 | ... | PSD part]
%     q = w = [Lorentz 1 | Lorentz 2 | ...]
%
%   Example
%     K = struct('q', 3);
%     id = [sqrt(2); 0; 0];            % the identity block: w = q, z = p
%     p = [5; 3; 4];                   % eigenvalues 0 and 10/sqrt(2)
%     [v, w, e] = lordirv(p, 1, id, 1, id, [0; 10/sqrt(2)], 1, K)
%                                      % v = [3; 4]/(5*sqrt(2)), w = id, e = 1
%
%   Bad arguments raise an error with an identifier such as lordirv:badCone
%   or lordirv:tooShort.
%
%   See also LORWMUL, LORNEGROOT, CONECHOL.

  error ('lordirv:notBuilt', ...
         'lordirv is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

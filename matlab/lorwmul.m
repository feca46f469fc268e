function varargout = lorwmul (varargin)
%LORWMUL  Apply the Lorentz scaling map of a point, block by block.
%   y = lorwmul(p, s, z, K)
%
%   For every Lorentz block i, with p_i = (p1, p2) the block of p, s(i) its
%   determinant root sqrt((p1^2 - |p2|^2)/2) and z_i = (z1, z2) the block of
%   z, returns y_i = P(p_i^(1/2)) z_i, the quadratic representation of the
%   square root of p_i applied to z_i.  For a block of size n:
%     t = (p2'*z2) / (s*sqrt(2) + p1),  a = (t + z1) / sqrt(2),
%     y1 = s*t + a*p1,  y2 = s*z2 + a*p2.
%   With p_i the identity (sqrt(2), 0, ..., 0) and s(i) = 1 the map is the
%   identity.  The module does not compute s; conechol returns it for p.
%
%   Inputs
%     p   real full double vector laid out by K, at least K.l + sum(K.q)
%         elements; its first K.l entries (the linear part) are skipped.
%     s   real full double vector, numel(K.q) elements: s(i) belongs to
%         Lorentz block i.
%     z   real full double Lorentz-part vector, at least sum(K.q) elements:
%         only the Lorentz blocks, block 1 from z(1), no linear part.
%     K   cone structure.  Uses l and q; its other fields (f, r, s, rsdpN
%         and the precomputed rLen, hLen, qMaxn, rMaxn, hMaxn, blkstart) must
%         be well-formed but do not change the result.  Nothing is skipped
%         for K.f.
%
%   Output
%     y   sum(K.q)-by-1, laid out like z.
%
%   Cone structure K and vector layout
%     K.l   linear entries at the front of p
%     K.q   Lorentz block sizes, each at least 1 (K.q = 0: none)
%     p = [linear (K.l) | Lorentz 1 (K.q(1)) | Lorentz 2 | ... | PSD part]
%     z = y = [Lorentz 1 | Lorentz 2 | ...]
%
%   Example
%     K = struct('l', 1, 'q', [3 2]);
%     p = [7; 3; 1; 1; 2; 1];          % linear 7, blocks (3,1,1) and (2,1)
%     s = conechol(p, K);              % determinant roots of the blocks
%     y = lorwmul(p, s, [sqrt(2); 0; 0; sqrt(2); 0], K)
%                                      % P(p^(1/2)) of the identity is p:
%                                      % y = p(2:end) up to rounding
%
%   Bad arguments raise an error with an identifier such as lorwmul:badCone
%   or lorwmul:tooShort.
%
%   See also CONECHOL, LORNEGROOT, LORDIRV.

  error ('lorwmul:notBuilt', ...
         'lorwmul is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

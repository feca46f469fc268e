function varargout = snodepattern (varargin)
%SNODEPATTERN  Rows a supernodal backward solve can reach, column by column.
%   B1 = snodepattern(Lstruct, B)
%
%   Given the symbolic structure of a supernodal Cholesky factor L (its
%   pattern and its supernode partition) and the pattern of a sparse
%   right-hand side B, returns a sparse matrix of the size of B whose stored
%   entries, all 1, mark the rows of the solution of the backward solve with
%   L that can be nonzero.  The granularity is the supernode: for each column
%   of B, a supernode is untouched, reached in full, or, where the column has
%   rows in it, reached from its first row up to the column's last row in it.
%   A supernode is reached in full when its chain of below-supernodes (the
%   supernode holding the first row of L below its diagonal block, and so on)
%   leads to one the column reaches.  The values of L and B never matter.
%
%   Inputs
%     Lstruct  struct with the fields
%       L       m-by-m real sparse matrix: the pattern of the lower
%               triangular factor.  In the first column of every supernode
%               the rows are the supernode's own rows, then the rows below.
%       xsuper  real full double vector (row or column) of nsuper + 1
%               entries, the 1-based partition: supernode s holds rows and
%               columns xsuper(s) to xsuper(s+1) - 1; xsuper(1) = 1, rising
%               strictly to xsuper(end) = m + 1.  Values are truncated
%               toward zero.
%     B        m-by-n real sparse matrix; only its pattern is read.
%
%   Output
%     B1       m-by-n real sparse matrix, every stored entry 1, rows
%              ascending within each column.
%
%   Example
%     % m = 6, supernodes {1,2}, {3}, {4,5,6}; below-supernodes 3, 3, none
%     L = sparse([1 2 4 5 2 4 5 3 6 4 5 6 5 6 6], ...
%                [1 1 1 1 2 2 2 3 3 4 4 4 5 5 6], 1, 6, 6);
%     Lstruct = struct('L', L, 'xsuper', [1 3 4 7]);
%     B = sparse([5 3 2 5], [1 2 3 3], 1, 6, 3);
%     full(snodepattern(Lstruct, B))   % columns: rows 1-5, row 3, rows 1-5
%
%   Bad arguments raise an error with an identifier such as
%   snodepattern:notSparse or snodepattern:badPartition.
%
%   See also SPARSE, CHOL, SYMBFACT.

  error ('snodepattern:notBuilt', ...
         'snodepattern is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

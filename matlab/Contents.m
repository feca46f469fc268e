% Cone kernels: compiled kernels for a conic interior-point solver
% Version 1.0.0 20-Dec-2026
%
% Second-order and semidefinite cones
%   conechol     - Lorentz determinant roots and PSD Cholesky factors of a cone vector.
%   lornegroot   - Inverse square root of every Lorentz block of a cone vector.
%   lorwmul      - Apply the Lorentz scaling map of a point, block by block.
%   lordirv      - Lorentz scaled blocks, their roots and frame directions, block by block.
%
% Sparse factor structure
%   snodepattern - Rows a supernodal backward solve can reach, column by column.
%
% Extended precision
%   ddsum        - Double-double sum (h + l) + y, element by element.
%
% Building
%   make_modules (in the project folder) compiles the modules into a folder
%   named conekernels; with that folder on the path, "help conekernels" shows
%   this list and "ver" shows the version.  Each function's own help has its
%   call forms, inputs, outputs and an example.

function varargout = ddsum (varargin)
%DDSUM  Double-double sum (h + l) + y, element by element.
%   hi = ddsum(h, l, y)
%   [hi, lo] = ddsum(h, l, y)
%
%   Adds the doubles y to the double-double numbers h + l (h the high parts,
%   l the low parts) and returns the sums as high and low parts, with the
%   rounding error of the high-part sum carried in the low part:
%     if abs(y) > abs(h):  s = y + h;  lo = l + (h - (s - y))
%     otherwise:           t = l + y;  s = h + t;
%                          lo = (l - (t - y)) + (t - (s - h))
%   and hi = s.  The pair is not renormalised afterwards.  NaN and Inf pass
%   through the arithmetic as IEEE doubles (an infinite h or y gives a NaN
%   low part).
%
%   Inputs
%     h   real full double array; its ROW count m is the number of elements
%         added (a row vector adds only its first element).
%     l   real full double array, at least m elements.
%     y   real full double array, at least m elements.
%   The first m values of each are taken in storage (column-major) order.
%
%   Outputs
%     hi  m-by-1 high parts.
%     lo  m-by-1 low parts.
%
%   Example
%     [hi, lo] = ddsum([1; 1], [0; 2^-60], [2^53; 1])
%                          % hi = [2^53; 2], lo = [1; 2^-60]: both exact
%
%   Bad arguments raise an error with an identifier such as ddsum:notDouble
%   or ddsum:tooShort.
%
%   See also PLUS, EPS.

  error ('ddsum:notBuilt', ...
         'ddsum is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

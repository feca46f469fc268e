// Multiply-adds a compiler fuses into FMA instructions whenever contraction is on and the
// target has them: the check must flag this file built without a guard and pass it built with
// one.  No includes, so it also builds for a foreign target without that target's headers.
double muladd(double a, double b, double c) { return a * b + c; }

double mulsub(double a, double b, double c) { return c - a * b; }

void muladds(double* y, const double* a, const double* b, const double* c, int n) {
    for (int i = 0; i < n; ++i) y[i] = a[i] * b[i] + c[i];
}

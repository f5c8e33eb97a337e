#include "effect/MatchedStage.h"

#include <cmath>

#include "effect/ParameterUnits.h"
#include "effect/PortableSine.h"

namespace {

constexpr double kReferenceRate = design::kRate;
constexpr double kReferencePi = design::kPi;  // as the 44.1 kHz tuning has it
constexpr double kReferenceDamping = design::kStageDamping;
constexpr double kReferenceGain = design::kStageGain;
constexpr double kLowestMatched = 1000.0;
constexpr double kHighestMatched = 20000.0;
// Stages with f^2 + 2 d f near 4 are at the edge of stability and ring.
constexpr double kStabilityLimit = 3.9;

// A stage with tuning f and damping d, written with u = f^2 and v = d f, has
// the transfer function g (1 - 1/z)^2 / (1 + (u + v - 2)/z + (1 - v)/z^2).
// On the unit circle, with s = 1 - cos w, its squared magnitude is
// g^2 4 s^2 / D(s) with D(s) = u^2 + 2 (v^2 + u v - 2 u) s + 4 (1 - v) s^2.

struct Complex {
    double re, im;
};
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator*(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
double norm(Complex a) { return a.re * a.re + a.im * a.im; }

// IEEE square roots are correctly rounded on every platform we build for.
double squareRoot(double x) { return std::sqrt(x); }

// The principal square root, from real square roots alone.
Complex squareRoot(Complex a) {
    const double r = squareRoot(norm(a));
    const double re = squareRoot(0.5 * (r + a.re));
    const double im = squareRoot(0.5 * (r - a.re));
    return {re, a.im < 0.0 ? -im : im};
}

// A root s of D(s) = 0 belongs to a pole p with s = -(p - 1)^2 / (2 p), that
// is p^2 - 2 (1 - s) p + 1 = 0. Of its two solutions (whose product is 1)
// the stage has the one inside the unit circle.
bool poleOf(Complex s, Complex& pole) {
    const Complex c{1.0 - s.re, -s.im};
    const Complex root = squareRoot(c * c - Complex{1.0, 0.0});
    const Complex a = c + root, b = c - root;
    pole = norm(a) < norm(b) ? a : b;
    return norm(pole) < 1.0;
}

// Solves the 3x3 system m x = rhs by elimination with partial pivoting.
bool solve3(double m[3][3], double rhs[3], double x[3]) {
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if ((m[row][col] < 0 ? -m[row][col] : m[row][col]) >
                (m[pivot][col] < 0 ? -m[pivot][col] : m[pivot][col]))
                pivot = row;
        if (!(m[pivot][col] != 0.0)) return false;
        if (pivot != col) {
            for (int k = 0; k < 3; ++k) {
                const double t = m[col][k];
                m[col][k] = m[pivot][k];
                m[pivot][k] = t;
            }
            const double t = rhs[col];
            rhs[col] = rhs[pivot];
            rhs[pivot] = t;
        }
        for (int row = col + 1; row < 3; ++row) {
            const double factor = m[row][col] / m[col][col];
            for (int k = col; k < 3; ++k) m[row][k] -= factor * m[col][k];
            rhs[row] -= factor * rhs[col];
        }
    }
    for (int row = 2; row >= 0; --row) {
        double sum = rhs[row];
        for (int k = row + 1; k < 3; ++k) sum -= m[row][k] * x[k];
        x[row] = sum / m[row][row];
    }
    return true;
}

}  // namespace

MatchGrid matchGrid(double rate) {
    MatchGrid grid;
    if (!(rate > 0.0 && rate < 1e30)) return grid;
    const double highest = 0.45 * rate < kHighestMatched ? 0.45 * rate : kHighestMatched;
    const double lowest = 0.25 * highest < kLowestMatched ? 0.25 * highest : kLowestMatched;
    // The frequencies' ratio, a 2^kMatchIntervalsLog2-th root: square roots, no pow.
    double ratio = highest / lowest;
    for (int i = 0; i < kMatchIntervalsLog2; ++i) ratio = squareRoot(ratio);
    grid.sTop = portable::oneMinusCosine(2.0 * portable::kPi * highest / rate);
    double frequency = highest;
    for (MatchGrid::Point& p : grid.points) {
        const double s = portable::oneMinusCosine(2.0 * portable::kPi * frequency / rate);
        p.sReference = portable::oneMinusCosine(2.0 * portable::kPi * frequency / kReferenceRate);
        p.t = s / grid.sTop;
        p.weight = kReferenceGain * kReferenceGain * (p.sReference / s) * (p.sReference / s);
        frequency /= ratio;
    }
    grid.valid = true;
    return grid;
}

bool matchStage(double cornerHz, double rate, MatchedStage& out) {
    return matchStage(cornerHz, matchGrid(rate), out);
}

bool matchStage(double cornerHz, const MatchGrid& grid, MatchedStage& out) {
    if (!(grid.valid && cornerHz > 0.0 && cornerHz < 0.5 * kReferenceRate)) return false;

    // The 44.1 kHz stage for this corner.
    const double fRef = 2.0 * portable::sine(kReferencePi * cornerHz / kReferenceRate);
    if (!(fRef < 1.4)) return false;  // no stable stage at 44.1 kHz either
    const double uRef = fRef * fRef, vRef = kReferenceDamping * fRef;
    // D(s) at 44.1 kHz, as c0 + (c1 + c2 s) s.
    const double c0 = uRef * uRef, c1 = 2.0 * (vRef * vRef + uRef * vRef - 2.0 * uRef), c2 = 4.0 * (1.0 - vRef);

    // Fit 1 / |H|^2 at this rate, which is D(s) / (4 g^2 s^2): with the target
    // y = 4 s^2 / |H_ref|^2, a quadratic P(s) = D(s) / g^2 in s, whose three
    // coefficients follow from linear least squares on the relative error
    // P(s)/y - 1 (about the error in decibels, where the ear judges it),
    // with s scaled by its largest value for conditioning (t = s / sTop).
    // 1/y is the grid's weight over D_ref(s_ref); the normal equations need
    // the sums of its square times t^0 to t^4, and of it times t^0 to t^2.
    double w2t[5] = {}, wt[3] = {};
    for (const MatchGrid::Point& p : grid.points) {
        const double w = p.weight / (c0 + (c1 + c2 * p.sReference) * p.sReference);
        const double t = p.t, t2 = t * t;
        const double ww = w * w;
        w2t[0] += ww;
        w2t[1] += ww * t;
        w2t[2] += ww * t2;
        w2t[3] += ww * (t2 * t);
        w2t[4] += ww * (t2 * t2);
        wt[0] += w;
        wt[1] += w * t;
        wt[2] += w * t2;
    }
    double normal[3][3], rhs[3];
    for (int i = 0; i < 3; ++i) {
        rhs[i] = wt[i];
        for (int j = 0; j < 3; ++j) normal[i][j] = w2t[i + j];
    }
    double q[3];
    if (!solve3(normal, rhs, q)) return false;
    // P(s) = q0 + q1 s/sTop + q2 (s/sTop)^2; its roots give the poles.
    const double p0 = q[0], p1 = q[1] / grid.sTop, p2 = q[2] / (grid.sTop * grid.sTop);
    if (!(p2 != 0.0)) return false;
    const double discriminant = p1 * p1 - 4.0 * p2 * p0;
    Complex poleA, poleB;
    if (discriminant < 0.0) {  // a complex pair
        const double im = squareRoot(-discriminant) / (2.0 * p2);
        if (!poleOf({-p1 / (2.0 * p2), im}, poleA)) return false;
        poleB = {poleA.re, -poleA.im};
    } else {  // two real poles; the roots are computed without cancellation
        const double half = -0.5 * (p1 + (p1 < 0.0 ? -1.0 : 1.0) * squareRoot(discriminant));
        if (!(half != 0.0)) return false;
        const Complex s1{half / p2, 0.0}, s2{p0 / half, 0.0};
        // A real root between 0 and 2 is a zero of |H|^-2 on the unit circle.
        if (!(s1.re < 0.0 || s1.re > 2.0) || !(s2.re < 0.0 || s2.re > 2.0)) return false;
        if (!poleOf(s1, poleA) || !poleOf(s2, poleB)) return false;
        poleA.im = poleB.im = 0.0;
    }
    // 1 + a1/z + a2/z^2 = (1 - poleA/z)(1 - poleB/z); u = 1 + a1 + a2, v = 1 - a2.
    const double a2 = (poleA * poleB).re;
    const double u = ((Complex{1.0, 0.0} - poleA) * (Complex{1.0, 0.0} - poleB)).re;
    const double v = 1.0 - a2;
    if (!(u > 0.0 && v > 0.0 && u + 2.0 * v < kStabilityLimit)) return false;
    // The level: P(2) = D(2) / g^2, and D(2) = (4 - u - 2v)^2.
    const double atNyquist = p0 + 2.0 * p1 + 4.0 * p2;
    if (!(atNyquist > 0.0)) return false;
    const double f = squareRoot(u);
    out.freqCoef = f;
    out.damping = v / f;
    out.gain = (4.0 - u - 2.0 * v) / squareRoot(atNyquist);
    return out.gain > 0.0 && out.gain < 1e6;
}

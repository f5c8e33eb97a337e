// Sine and 1 - cosine from + - x / alone, so that coefficients derived from
// them come out bit for bit the same on every platform and compiler (the C
// library's sin differs in its last bits between them).
#pragma once

namespace portable {

constexpr double kPi = 3.14159265358979323846;

// Taylor series to x^17 around 0: below 1.3e-17 relative error for |x| <= pi/4.
inline double sineNearZero(double x) {
    const double x2 = x * x;
    double sum = 1.0 / 355687428096000.0;      // 1/17!
    sum = 1.0 / 1307674368000.0 - x2 * sum;     // 1/15!
    sum = 1.0 / 6227020800.0 - x2 * sum;        // 1/13!
    sum = 1.0 / 39916800.0 - x2 * sum;          // 1/11!
    sum = 1.0 / 362880.0 - x2 * sum;            // 1/9!
    sum = 1.0 / 5040.0 - x2 * sum;              // 1/7!
    sum = 1.0 / 120.0 - x2 * sum;               // 1/5!
    sum = 1.0 / 6.0 - x2 * sum;                 // 1/3!
    return x - x * x2 * sum;
}

inline double cosineNearZero(double x) {
    const double x2 = x * x;
    double sum = 1.0 / 6402373705728000.0;     // 1/18!
    sum = 1.0 / 20922789888000.0 - x2 * sum;    // 1/16!
    sum = 1.0 / 87178291200.0 - x2 * sum;       // 1/14!
    sum = 1.0 / 479001600.0 - x2 * sum;         // 1/12!
    sum = 1.0 / 3628800.0 - x2 * sum;           // 1/10!
    sum = 1.0 / 40320.0 - x2 * sum;             // 1/8!
    sum = 1.0 / 720.0 - x2 * sum;               // 1/6!
    sum = 1.0 / 24.0 - x2 * sum;                // 1/4!
    sum = 0.5 - x2 * sum;                       // 1/2!
    return 1.0 - x2 * sum;
}

// sin x for 0 <= x <= pi/2, the only angles the coefficients need.
inline double sine(double x) {
    return x <= kPi / 4.0 ? sineNearZero(x) : cosineNearZero(kPi / 2.0 - x);
}

// 1 - cos w for 0 <= w <= pi, as 2 sin^2(w/2): exact to the last bits even
// where cos w is within a hair of 1 (low frequencies at high rates).
inline double oneMinusCosine(double w) {
    const double s = sine(0.5 * w);
    return 2.0 * s * s;
}

}  // namespace portable

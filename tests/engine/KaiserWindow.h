// The analysis window the spectral tests measure tones with: a Kaiser window of beta 16, whose
// sidelobes sit some 120 dB down, so a tone 100 dB below another is still seen apart from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vellarin::TestUtil
{

inline std::vector<double> kaiserWindow (int n, double beta = 16.0)
{
    auto i0 = [] (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 200 && term > 1.0e-22 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    std::vector<double> w ((size_t) std::max (n, 0));
    for (int k = 0; k < n; ++k)
    {
        const double r = n > 1 ? 2.0 * k / (n - 1) - 1.0 : 0.0;
        w[(size_t) k] = i0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (beta);
    }
    return w;
}

} // namespace Vellarin::TestUtil

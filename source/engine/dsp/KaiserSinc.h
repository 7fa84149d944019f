// The pieces the band-limited kernels share: the Kaiser window (built once, off the audio
// thread), and the lane sums their dot products run in (audio thread), whose summation order is
// fixed so a result does not depend on the vector width or on which build of a loop runs.
#pragma once

#include <cmath>

// Hot loops that are built twice, for plain x86-64 and for AVX2 with FMA, and picked per call.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define VELLARIN_HAS_AVX2_BUILD 1
 #define VELLARIN_TARGET_AVX2 __attribute__ ((target ("avx2,fma")))
#else
 #define VELLARIN_HAS_AVX2_BUILD 0
 #define VELLARIN_TARGET_AVX2
#endif
#define VELLARIN_ALWAYS_INLINE inline __attribute__ ((always_inline))

namespace Vellarin::KaiserSinc
{

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr int kLanes = 8;

/** The modified Bessel function of the first kind, order zero, by its power series. */
inline double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-21 * sum; ++k)
    {
        const double q = x / (2.0 * k);
        term *= q * q;
        sum += term;
    }
    return sum;
}

/** The Kaiser window at r, the distance from its centre as a fraction of its half-width. */
inline double window (double r, double beta) noexcept
{
    return besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
}

/** A dot product over a multiple of kLanes coefficients, as kLanes separate sums: lane l adds the
    products at j = l, l + kLanes, l + 2 kLanes, ... in that order, and sumLanes ends with
    ((0+4) + (1+5)) + ((2+6) + (3+7)). The sums are carried in vectors of kLanes floats (Lanes,
    for AVX's 32-byte registers) or of half that (Half, for SSE2: GCC keeps a 32-byte vector in
    memory where it has no register for it); the order is the same either way, and the FMA
    build only skips rounding each product (a few ulps). */
typedef float Lanes __attribute__ ((vector_size (kLanes * sizeof (float))));
typedef float Half __attribute__ ((vector_size (kLanes / 2 * sizeof (float))));

template <typename V>
struct LaneSums
{
    static constexpr int kWidth = (int) (sizeof (V) / sizeof (float));
    static constexpr int kParts = kLanes / kWidth; // vectors per kLanes
    static_assert (kParts * kWidth == kLanes);

    V part[(size_t) kParts] {};

    /** A vector's worth of floats at any address. A packed struct, not a vector typedef with a
        reduced alignment: clang keeps the vector's own 32-byte alignment on such a typedef and
        emits aligned loads, which fault on a table that is only 16-byte aligned. */
    struct __attribute__ ((packed, may_alias)) Unaligned
    {
        V v;
    };

    /** The vector at p, from anywhere in a float array: load (p).v. */
    VELLARIN_ALWAYS_INLINE static const Unaligned& load (const float* p) noexcept
    {
        return *reinterpret_cast<const Unaligned*> (p);
    }

    /** Lane sums 0..3 folded onto 4..7: [0+4, 1+5, 2+6, 3+7]. */
    VELLARIN_ALWAYS_INLINE Half folded() const noexcept
    {
        if constexpr (kParts == 1)
            return __builtin_shufflevector (part[0], part[0], 0, 1, 2, 3) + __builtin_shufflevector (part[0], part[0], 4, 5, 6, 7);
        else
            return part[0] + part[1];
    }
};

/** The final sum of two sets of lane sums at once. */
template <typename V>
VELLARIN_ALWAYS_INLINE void sumLanes (const LaneSums<V>& l, const LaneSums<V>& r, float& outL, float& outR) noexcept
{
    const Half sl = l.folded(), sr = r.folded();
    // [l0+l1, r0+r1, l2+l3, r2+r3], then the two halves.
    const Half pairs = __builtin_shufflevector (sl, sr, 0, 4, 2, 6) + __builtin_shufflevector (sl, sr, 1, 5, 3, 7);
    outL = pairs[0] + pairs[2];
    outR = pairs[1] + pairs[3];
}

/** The same for four sets at once. */
template <typename V>
VELLARIN_ALWAYS_INLINE void sumLanes (const LaneSums<V>& a, const LaneSums<V>& b, const LaneSums<V>& c,
                                      const LaneSums<V>& d, float& outA, float& outB, float& outC, float& outD) noexcept
{
    const Half sa = a.folded(), sb = b.folded(), sc = c.folded(), sd = d.folded();
    // [a0+a1, b0+b1, a2+a3, b2+b3] and the same for c and d, then [a, b, c, d].
    const Half ab = __builtin_shufflevector (sa, sb, 0, 4, 2, 6) + __builtin_shufflevector (sa, sb, 1, 5, 3, 7);
    const Half cd = __builtin_shufflevector (sc, sd, 0, 4, 2, 6) + __builtin_shufflevector (sc, sd, 1, 5, 3, 7);
    const Half all = __builtin_shufflevector (ab, cd, 0, 1, 4, 5) + __builtin_shufflevector (ab, cd, 2, 3, 6, 7);
    outA = all[0];
    outB = all[1];
    outC = all[2];
    outD = all[3];
}

template <typename V>
VELLARIN_ALWAYS_INLINE float sumLanes (const LaneSums<V>& l) noexcept
{
    const Half s = l.folded();
    return (s[0] + s[1]) + (s[2] + s[3]);
}

/** Whether this CPU can run the AVX2/FMA builds (a load and a test of what libgcc found at start). */
inline bool hasAvx2Fma() noexcept
{
#if VELLARIN_HAS_AVX2_BUILD
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

} // namespace Vellarin::KaiserSinc

// A real-input FFT of one fixed even size, over FFTW (single precision). Planned on the
// message side; transforms run on any thread without allocating or locking.
//
// Plans are made with FFTW_ESTIMATE: a measured plan may differ from one process to the next,
// and with it the last bits of every transform, which would make two renders of the same input
// differ. The packed spectrum holds size / 2 + 1 complex bins as interleaved (re, im) floats.
#pragma once

#include <complex>

namespace Vellarin
{

class RealFft
{
public:
    RealFft() = default;
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** Message side: plans both directions for this size (even; fastest made of 2, 3 and 5) and
        sizes the buffers. */
    void prepare (int size);
    int size() const noexcept { return n; }
    bool isPrepared() const noexcept { return forwardPlan != nullptr; }

    /** The time-domain buffer (size() floats) the transforms read and write. */
    float* time() noexcept { return timeData; }
    /** The spectrum buffer (size() / 2 + 1 bins). */
    std::complex<float>* spectrum() noexcept { return reinterpret_cast<std::complex<float>*> (spectrumData); }

    /** time() to spectrum(), unscaled. */
    void forward() noexcept;
    /** spectrum() to time(), unscaled (a round trip multiplies by size()); spectrum() is
        overwritten. */
    void inverse() noexcept;

    /** Bytes held (buffers and plans' own data are FFTW's; this counts the buffers). */
    size_t bufferBytes() const noexcept;

private:
    void release() noexcept;

    int n = 0;
    float* timeData = nullptr;
    float* spectrumData = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};

} // namespace Vellarin

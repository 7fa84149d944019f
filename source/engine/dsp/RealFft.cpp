/*
 * Wraps FFTW's single-precision real transforms in one fixed pair of buffers. prepare drops any
 * earlier plans and buffers, allocates new ones and plans both directions over them under a lock
 * shared by every RealFft; forward and inverse then only execute those plans on the same buffers.
 * release undoes prepare, and the destructor calls it.
 */
#include "RealFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace Vellarin
{
namespace
{
// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

RealFft::~RealFft()
{
    release();
}

void RealFft::release() noexcept
{
    // Destroying a plan also touches the planner, so it takes the same lock.
    const std::lock_guard<std::mutex> sl (plannerLock());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (timeData);
    fftwf_free (spectrumData);
    forwardPlan = inversePlan = nullptr;
    timeData = spectrumData = nullptr;
    n = 0;
}

void RealFft::prepare (int size)
{
    // Preparing again at the same size keeps the existing plans and buffers.
    if (size == n && forwardPlan != nullptr)
        return;
    release();
    const std::lock_guard<std::mutex> sl (plannerLock());
    timeData = fftwf_alloc_real ((size_t) size);
    spectrumData = reinterpret_cast<float*> (fftwf_alloc_complex ((size_t) (size / 2 + 1)));
    if (timeData == nullptr || spectrumData == nullptr)
        throw std::bad_alloc();
    auto* spec = reinterpret_cast<fftwf_complex*> (spectrumData);
    forwardPlan = fftwf_plan_dft_r2c_1d (size, timeData, spec, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (size, spec, timeData, FFTW_ESTIMATE);
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
    n = size;
    for (int i = 0; i < n; ++i)
        timeData[i] = 0.0f;
    // n + 2 floats are the n / 2 + 1 complex bins: size 8 gives 5 bins, 10 floats.
    for (int i = 0; i < n + 2; ++i)
        spectrumData[i] = 0.0f;
}

void RealFft::forward() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));
}

void RealFft::inverse() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (inversePlan));
}

size_t RealFft::bufferBytes() const noexcept
{
    // For n = 8: 32 bytes of time data plus 40 of spectrum, 72 in all.
    return (size_t) n * sizeof (float) + (size_t) (n / 2 + 1) * 2 * sizeof (float);
}

} // namespace Vellarin

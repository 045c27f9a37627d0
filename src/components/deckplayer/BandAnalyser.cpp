#include "deckplayer/BandAnalyser.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <mutex>

namespace {
// FFTW's planner is not thread-safe.
std::mutex &planLock()
{
    static std::mutex m;
    return m;
}
constexpr double Pi = 3.14159265358979323846;
} // namespace

BandAnalyser::BandAnalyser(int fftSize, int bands, double lowHz, double highHz)
    : m_size(std::max(64, fftSize)), m_bands(std::max(1, bands)), m_low(lowHz), m_high(std::max(highHz, lowHz * 1.01))
{
    m_window.resize(size_t(m_size));
    for (int i = 0; i < m_size; ++i)
        m_window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * Pi * i / m_size));
}

BandAnalyser::~BandAnalyser()
{
    if (!m_plan)
        return;
    std::lock_guard g(planLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(m_plan));
    fftwf_free(m_in);
    fftwf_free(m_out);
}

// The transform is planned on the first analysis: FFTW's first plan costs milliseconds
// that the program's start-up need not pay for a scope nothing plays into yet.
void BandAnalyser::plan()
{
    if (m_plan)
        return;
    std::lock_guard g(planLock());
    m_in = fftwf_alloc_real(size_t(m_size));
    auto *out = fftwf_alloc_complex(size_t(m_size / 2 + 1));
    m_out = out;
    m_plan = fftwf_plan_dft_r2c_1d(m_size, m_in, out, FFTW_ESTIMATE);
}

double BandAnalyser::bandLow(int i) const { return m_low * std::pow(m_high / m_low, double(i) / m_bands); }
double BandAnalyser::bandHigh(int i) const { return bandLow(i + 1); }

int BandAnalyser::bandOf(double hz) const
{
    if (hz < m_low || hz >= m_high)
        return -1;
    return std::min(m_bands - 1, int(std::log(hz / m_low) / std::log(m_high / m_low) * m_bands));
}

void BandAnalyser::analyse(const float *mono, int count, int sampleRate, std::vector<float> &levels)
{
    levels.assign(size_t(m_bands), FloorDb);
    if (sampleRate <= 0)
        return;
    plan();
    if (!m_plan)
        return;   // FFTW cannot be used (it was named to the user): no spectrum
    count = std::clamp(count, 0, m_size);
    const int pad = m_size - count;
    std::fill(m_in, m_in + pad, 0.0f);
    for (int i = 0; i < count; ++i)
        m_in[pad + i] = mono[i] * m_window[size_t(pad + i)];
    fftwf_execute(static_cast<fftwf_plan>(m_plan));
    const auto *out = static_cast<const fftwf_complex *>(m_out);

    // A full-scale sine's power over the one-sided spectrum with this window.
    const double fullScale = 3.0 * double(m_size) * m_size / 32.0;
    if (sampleRate != m_binsRate) {
        m_binsRate = sampleRate;
        m_firstBin.resize(size_t(m_bands));
        m_lastBin.resize(size_t(m_bands));
        const double binHz = double(sampleRate) / m_size;
        const int lastBin = m_size / 2;
        for (int b = 0; b < m_bands; ++b) {
            int first = int(std::ceil(bandLow(b) / binHz));
            int last = int(std::ceil(bandHigh(b) / binHz)) - 1;
            // A band narrower than a bin takes the bin it lies in.
            if (last < first)
                first = last = int(std::lround((bandLow(b) + bandHigh(b)) / 2 / binHz));
            m_firstBin[size_t(b)] = std::clamp(first, 1, lastBin);
            m_lastBin[size_t(b)] = std::clamp(last, 1, lastBin);
        }
    }
    for (int b = 0; b < m_bands; ++b) {
        double power = 0;
        for (int k = m_firstBin[size_t(b)]; k <= m_lastBin[size_t(b)]; ++k)
            power += double(out[k][0]) * out[k][0] + double(out[k][1]) * out[k][1];
        const double db = power > 0 ? 10 * std::log10(power / fullScale) : -1e9;
        levels[size_t(b)] = float(std::max(double(FloorDb), db));
    }
}

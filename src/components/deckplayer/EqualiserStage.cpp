/*
 * Shapes interleaved stereo float with a preamp, a chain of peaking filters and a look-ahead
 * limiter, all worked out from band settings. The setters change m_bands under m_lock and nothing
 * is heard until commit() turns a copy of them into a Design. commit() publishes that Design
 * through three slots whose indices change hands by atomic exchange, so process() never takes the
 * lock. process() picks up the newest Design at the start of a block and fades from the old sound
 * to the new across it. Filter and limiter state belong to the process() side.
 */
#include "deckplayer/EqualiserStage.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double Pi = 3.14159265358979323846;
// Filters' own gains are kept within this (a jagged setting on close bands can ask for more).
constexpr double MaxFilterGain = 36.0;

// The gain is divided by 40, not 20, because a counts twice at the centre: it multiplies alpha
// above and divides it below. For 6 dB, a is about 1.41 and the centre gain a * a about 2. At 0 dB
// both halves are equal and the filter changes nothing.
EqualiserStage::Biquad peaking(double hz, double q, double gainDb, int rate)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2 * Pi * hz / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    const double a0 = 1 + alpha / a;
    EqualiserStage::Biquad f;
    f.b0 = (1 + alpha * a) / a0;
    f.b1 = -2 * c / a0;
    f.b2 = (1 - alpha * a) / a0;
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha / a) / a0;
    return f;
}

// Evaluates the filter on the unit circle at hz. The floor of 1e-12 keeps the logarithm finite, at
// -240 dB.
double magnitudeDb(const EqualiserStage::Biquad &f, double hz, int rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * Pi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2);
    return 20 * std::log10(std::max(std::abs(h), 1e-12));
}

// Solves m x = b in place (m is n x n, row-major); false when singular.
bool solve(std::vector<double> m, std::vector<double> &b, int n)
{
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(m[size_t(r * n + c)]) > std::abs(m[size_t(pivot * n + c)]))
                pivot = r;
        if (std::abs(m[size_t(pivot * n + c)]) < 1e-12)
            return false;
        if (pivot != c) {
            for (int k = 0; k < n; ++k)
                std::swap(m[size_t(c * n + k)], m[size_t(pivot * n + k)]);
            std::swap(b[size_t(c)], b[size_t(pivot)]);
        }
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = m[size_t(r * n + c)] / m[size_t(c * n + c)];
            if (f == 0)
                continue;
            // Columns before c are already zero in the pivot row, so the subtraction starts at c.
            for (int k = c; k < n; ++k)
                m[size_t(r * n + k)] -= f * m[size_t(c * n + k)];
            b[size_t(r)] -= f * b[size_t(c)];
        }
    }
    for (int c = 0; c < n; ++c)
        b[size_t(c)] /= m[size_t(c * n + c)];
    return true;
}

} // namespace

// The scratch block is allocated once, so that process() can keep a second copy of a block without
// allocating.
EqualiserStage::EqualiserStage() : m_scratch(size_t(MaxFrames) * 2) {}

// Returns whether the stored band really changed, so a caller can tell if a commit() is
// worthwhile; false too for a band out of range.
bool EqualiserStage::setBand(int band, int frequency, int boost, bool enabled)
{
    if (band < 0 || band >= Bands)
        return false;
    std::lock_guard lock(m_lock);
    Band &b = m_bands[size_t(band)];
    const Band before = b;
    b.frequency = frequency;
    b.boost = boost;
    b.enabled = enabled;
    return !(before == b);
}

bool EqualiserStage::setValue(int band, int gain)
{
    if (band < 0 || band >= Bands)
        return false;
    std::lock_guard lock(m_lock);
    const bool changed = m_bands[size_t(band)].gain != gain;
    m_bands[size_t(band)].gain = gain;
    return changed;
}

EqualiserStage::Band EqualiserStage::band(int band) const
{
    if (band < 0 || band >= Bands)
        return {};
    std::lock_guard lock(m_lock);
    return m_bands[size_t(band)];
}

EqualiserStage::Design EqualiserStage::committed() const
{
    std::lock_guard lock(m_lock);
    return m_committed;
}

EqualiserStage::Design EqualiserStage::design(const std::array<Band, Bands> &bands, int sampleRate)
{
    Design d;
    d.rate = sampleRate > 0 ? sampleRate : 44100;
    struct Use {
        double hz, target, q = 1, gain = 0;
    };
    std::vector<Use> use;
    int boost = 4;
    bool any = false;
    for (const Band &b : bands) {
        if (!b.enabled)
            continue;
        // The boost of the first enabled band sets the preamp; those of later bands are ignored.
        if (!any)
            boost = b.boost;
        // Set before the centre is checked, so an enabled band whose centre is left out still
        // brings in the preamp.
        any = true;
        // A centre the rate cannot carry is left out.
        if (b.frequency > 0 && b.frequency < 0.45 * d.rate)
            use.push_back({double(b.frequency), std::clamp(double(b.gain), -MaxFilterGain, MaxFilterGain)});
    }
    if (!any)
        return d;
    // From here the preamp applies even if no filter follows. Step 4 is 0 dB and each step is 2
    // dB: step 6 gives +4 dB, a factor of about 1.58.
    d.bypass = false;
    // The window's steps are 0..8; a damaged setting gets no more than they give.
    d.preamp = std::pow(10.0, (std::clamp(boost, 0, 8) - 4) * 2.0 / 20.0);
    // The order matters twice: std::unique only sees equal centres side by side, and the widths
    // below come from adjacent entries. Equal centres left in would give the matrix two equal
    // rows, which solve() refuses.
    std::sort(use.begin(), use.end(), [](const Use &a, const Use &b) { return a.hz < b.hz; });
    // Same centre twice: one filter carries it.
    use.erase(std::unique(use.begin(), use.end(), [](const Use &a, const Use &b) { return a.hz == b.hz; }), use.end());
    const int n = int(use.size());
    bool flat = true;
    for (const Use &u : use)
        flat = flat && u.target == 0;
    if (n == 0 || flat)
        return d;

    // Each band as wide as the space to its neighbours, in octaves.
    for (int i = 0; i < n; ++i) {
        // -1 marks a missing neighbour; real distances are above 0 as the centres are sorted and
        // distinct. An end band mirrors its one neighbour, and a lone band takes 1 octave each
        // way: bw is 0.9 and q about 1.58.
        double lo = i > 0 ? std::log2(use[size_t(i)].hz / use[size_t(i - 1)].hz) : -1;
        double hi = i + 1 < n ? std::log2(use[size_t(i + 1)].hz / use[size_t(i)].hz) : -1;
        if (lo < 0)
            lo = hi > 0 ? hi : 1.0;
        if (hi < 0)
            hi = lo;
        const double bw = std::clamp(0.9 * (lo + hi) / 2, 0.1, 2.0);
        const double r = std::pow(2.0, bw);
        use[size_t(i)].q = std::sqrt(r) / (r - 1);
    }

    // How much one dB of filter j shows at centre i (near enough linear), then
    // a few rounds of correction on the real response.
    constexpr double Unit = 6.0;
    std::vector<double> m(size_t(n * n));
    for (int j = 0; j < n; ++j) {
        const Biquad f = peaking(use[size_t(j)].hz, use[size_t(j)].q, Unit, d.rate);
        for (int i = 0; i < n; ++i)
            m[size_t(i * n + j)] = magnitudeDb(f, use[size_t(i)].hz, d.rate) / Unit;
    }
    std::vector<double> err(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        err[size_t(i)] = use[size_t(i)].target;
    // solve() turns the remaining error in dB into gain corrections, which are added to the gains
    // so far. The filters are then rebuilt and measured together, and what is still missing
    // becomes the next round's error. It stops below 0.01 dB, or after 12 rounds when clamped
    // gains cannot reach the targets.
    for (int round = 0; round < 12; ++round) {
        if (!solve(m, err, n))
            break;
        for (int j = 0; j < n; ++j)
            use[size_t(j)].gain = std::clamp(use[size_t(j)].gain + err[size_t(j)], -MaxFilterGain, MaxFilterGain);
        for (int j = 0; j < n; ++j)
            d.filters[size_t(j)] = peaking(use[size_t(j)].hz, use[size_t(j)].q, use[size_t(j)].gain, d.rate);
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            double r = 0;
            for (int j = 0; j < n; ++j)
                r += magnitudeDb(d.filters[size_t(j)], use[size_t(i)].hz, d.rate);
            err[size_t(i)] = use[size_t(i)].target - r;
            worst = std::max(worst, std::abs(err[size_t(i)]));
        }
        if (worst < 0.01)
            break;
    }
    d.count = n;
    return d;
}

double EqualiserStage::responseDb(const Design &d, double hz)
{
    if (d.bypass)
        return 0;
    // The filters run in series, so their gains in dB add up.
    double r = 20 * std::log10(d.preamp);
    for (int i = 0; i < d.count; ++i)
        r += magnitudeDb(d.filters[size_t(i)], hz, d.rate);
    return r;
}

// Calls must not overlap: m_back and its slot are used outside the lock. The lock is held for the
// copies alone, so setters do not wait for design().
void EqualiserStage::commit(int sampleRate)
{
    std::array<Band, Bands> bands;
    {
        std::lock_guard lock(m_lock);
        bands = m_bands;
    }
    const Design d = design(bands, sampleRate);
    {
        std::lock_guard lock(m_lock);
        m_committed = d;
    }
    ++m_designs;
    m_slots[size_t(m_back)] = d;
    // Hands over the filled slot and takes back the middle one to write next time. A design not
    // yet picked up is simply replaced by the newer one; the mask strips FreshBit from the index.
    m_back = m_middle.exchange(m_back | FreshBit, std::memory_order_acq_rel) & 3;
}

// Each filter keeps four values, z[0] and z[1] for the left channel, z[2] and z[3] for the right.
// Both samples are read before either is written, so in and out may be the same buffer.
void EqualiserStage::run(const Design &d, State &s, const float *in, float *out, int count)
{
    const double pre = d.preamp;
    for (int i = 0; i < count; ++i) {
        double l = in[i * 2] * pre;
        double r = in[i * 2 + 1] * pre;
        for (int k = 0; k < d.count; ++k) {
            const Biquad &f = d.filters[size_t(k)];
            auto &z = s[size_t(k)];
            const double yl = f.b0 * l + z[0];
            z[0] = f.b1 * l - f.a1 * yl + z[1];
            z[1] = f.b2 * l - f.a2 * yl;
            const double yr = f.b0 * r + z[2];
            z[2] = f.b1 * r - f.a1 * yr + z[3];
            z[3] = f.b2 * r - f.a2 * yr;
            l = yl;
            r = yr;
        }
        out[i * 2] = float(l);
        out[i * 2 + 1] = float(r);
    }
}

// Reads m_active.rate, so m_active must be set first. The attack closes all but e^-5, under 1%, of
// a gap within LookAhead frames; the release has a time constant of 0.08 s, 3528 frames at 44100
// Hz.
void EqualiserStage::resetLimiter()
{
    m_limiter = Limiter{};
    m_limiter.need.fill(1.0f);
    const double rate = m_active.rate > 0 ? m_active.rate : 44100;
    m_attack = 1 - std::exp(-5.0 / LookAhead);
    m_release = 1 - std::exp(-1.0 / (0.08 * rate));
}

// Delays the sound by LookAhead frames so the gain can fall before a peak goes out. The state is a
// parameter so that process() can run it on a copy.
void EqualiserStage::limit(Limiter &l, float *frames, int count) const
{
    for (int i = 0; i < count; ++i) {
        float *f = frames + size_t(i) * 2;
        const float peak = std::max(std::abs(f[0]), std::abs(f[1]));
        const float need = peak > Ceiling ? Ceiling / peak : 1.0f;
        // The queue holds needs rising from head to tail, so its head is the smallest in the
        // window. An older need at or above the new one leaves sooner and can never be the
        // smallest again: 0.5, 0.8 followed by 0.7 becomes 0.5, 0.7.
        const long long n = l.frameNo++;
        // The needs still to come out lie in [n - LookAhead, n].
        while (l.queueSize > 0 && l.queueNeed[size_t((l.queueHead + l.queueSize - 1) % QueueSize)] >= need)
            --l.queueSize;
        const size_t tail = size_t((l.queueHead + l.queueSize) % QueueSize);
        l.queuePos[tail] = n;
        l.queueNeed[tail] = need;
        ++l.queueSize;
        // The entry just added has position n, so this cannot empty the queue.
        while (l.queuePos[size_t(l.queueHead)] < n - LookAhead) {
            l.queueHead = (l.queueHead + 1) % QueueSize;
            --l.queueSize;
        }
        const double target = l.queueNeed[size_t(l.queueHead)];
        l.envelope += (target - l.envelope) * (target < l.envelope ? m_attack : m_release);

        // This slot holds the frame from LookAhead frames ago; it and its need must be read before
        // the new frame overwrites them.
        float *slot = &l.delay[size_t(l.delayAt) * 2];
        const float outL = slot[0], outR = slot[1];
        // Never above what the frame going out needs, whatever the envelope.
        const double gain = std::min(l.envelope, double(l.need[size_t(l.delayAt)]));
        slot[0] = f[0];
        slot[1] = f[1];
        l.need[size_t(l.delayAt)] = need;
        l.delayAt = (l.delayAt + 1) % LookAhead;
        f[0] = float(outL * gain);
        f[1] = float(outR * gain);
    }
}

// Takes at most MaxFrames frames a call, the size of m_scratch; longer blocks must come in pieces.
void EqualiserStage::process(float *frames, int count)
{
    count = std::min(count, MaxFrames);
    if (count <= 0)
        return;
    // A relaxed look is enough here, as the exchange below does the ordering before the slot is
    // read.
    const bool fresh = (m_middle.load(std::memory_order_relaxed) & FreshBit) != 0;
    if (!fresh) {
        if (m_active.bypass)
            return;
        run(m_active, m_state, frames, frames, count);
        limit(m_limiter, frames, count);
        return;
    }
    // The old front slot goes back without FreshBit, so the next block sees nothing new until
    // another commit().
    m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & 3;
    const Design prev = m_active;
    m_active = m_slots[size_t(m_front)];
    const Design &next = m_active;
    if (prev.bypass && next.bypass)
        return;
    // The old sound and the new one, faded across the block; both start from
    // the same filter and limiter state.
    float *old = m_scratch.data();
    std::copy(frames, frames + size_t(count) * 2, old);
    if (!prev.bypass) {
        // The old design runs on copies, so m_state and m_limiter advance only once for this
        // block.
        State s = m_state;
        Limiter l = m_limiter;
        run(prev, s, old, old, count);
        limit(l, old, count);
    }
    if (!next.bypass) {
        if (prev.bypass || prev.count != next.count || prev.rate != next.rate)
            m_state = {};   // filters that did not run, or ran another layout, start clean
        if (prev.bypass || prev.rate != next.rate)
            resetLimiter();
        run(next, m_state, frames, frames, count);
        limit(m_limiter, frames, count);
    }
    // The weight reaches exactly 1 on the last frame, so the next block can go on with the new
    // design alone. For 4 frames it is 0.25, 0.5, 0.75, 1. A bypassed side contributes the
    // untouched input.
    for (int i = 0; i < count; ++i) {
        const float w = float(i + 1) / float(count);
        frames[i * 2] = old[i * 2] * (1 - w) + frames[i * 2] * w;
        frames[i * 2 + 1] = old[i * 2 + 1] * (1 - w) + frames[i * 2 + 1] * w;
    }
}

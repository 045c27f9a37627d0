/*
 * Encodes 240-sample frames into 32 bytes by analysis by synthesis and turns such frames back into
 * samples through the same SynthState. For each frame the encoder quantises a filter, picks a
 * pitch base for each half, then searches pitch code and pulses for each of the four subframes
 * against a weighted target. The winning codes are run through the synthesis at once, so the
 * encoder's model follows the calls the decoder makes and later subframes can correct earlier
 * errors. Model, input window, residual and weighting memory carry over, so frames must be given
 * in playing order.
 */
#include "truespeech/TrueSpeechEncoder.h"
#include "truespeech/TrueSpeechModel.h"
#include "truespeech/TrueSpeechTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace truespeech {

using namespace detail;

namespace {

constexpr int kOrder = 8;
constexpr int kPast = 80;                 // earlier samples in the LPC window
constexpr int kWindow = kPast + kFrame;   // 320
constexpr float kGammaNum = 0.92f;        // error weighting A(z/g1)/A(z/g2)
constexpr float kGammaDen = 0.6f;
// Pitch lags in samples, about 444 Hz down to 55 Hz at 8000 Hz. kMaxLag also sizes the history
// kept in resid, so the longest lag can still look back from the first sample of a frame.
constexpr int kMinLag = 18, kMaxLag = 146;
// Keep the entries in rising order: after clamping, encode() skips a repeated base only when it
// directly follows its equal.
constexpr int kBaseShifts[] = {0}; // pitch bases tried per half frame
constexpr int kStepReach = 1;      // pulse amplitude steps tried either side of the best

// Two tables computed once: w shapes the samples before the autocorrelation, lag shapes the
// autocorrelation itself.
struct Window {
    float w[kWindow];
    float lag[kOrder + 1];
    Window()
    {
        // Rises over most of the window and falls over the last 40 samples, so
        // the frame's end (where its filter is used unblended) weighs most.
        const int rise = kWindow - 40;
        // A raised cosine that goes from 0.08 at n = 0 to 1.0 at n = 279.
        for (int n = 0; n < rise; ++n)
            w[n] = float(0.54 - 0.46 * std::cos(M_PI * n / (rise - 1)));
        // A quarter cosine from about 0.999 at n = 280 to about 0.038 at n = 319; dividing by 41
        // keeps the last sample above zero.
        for (int n = rise; n < kWindow; ++n)
            w[n] = float(std::cos(0.5 * M_PI * (n - rise + 1) / 41.0));
        for (int k = 0; k <= kOrder; ++k) {
            // A Gaussian of 60 Hz that widens sharp spectral peaks, so the filter does not ring on
            // a single harmonic. lag[0] is 1 and lag[8] about 0.93.
            const double f = 2.0 * M_PI * 60.0 * k / kSampleRate;
            lag[k] = float(std::exp(-0.5 * f * f));
        }
    }
};
const Window kWin;

// Levinson-Durbin; a[] in the A(z) = 1 + sum a_i z^-i convention.
void levinson(const double r[kOrder + 1], double a[kOrder + 1])
{
    std::fill(a, a + kOrder + 1, 0.0);
    a[0] = 1.0;
    double err = r[0];
    // Without energy the filter stays A(z) = 1, which passes the signal unchanged.
    if (err <= 0.0)
        return;
    for (int i = 1; i <= kOrder; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        double ki = -acc / err;
        // A magnitude below 1 keeps the synthesis filter stable and the remaining error positive,
        // since err shrinks by at least the factor 1 - 0.999 * 0.999.
        ki = std::clamp(ki, -0.999, 0.999);
        double tmp[kOrder + 1];
        // The update pairs a[j] with a[i - j], so both must be read from the old values.
        std::copy(a, a + kOrder + 1, tmp);
        for (int j = 1; j < i; ++j)
            a[j] = tmp[j] + ki * tmp[i - j];
        a[i] = ki;
        err *= 1.0 - ki * ki;
        if (err <= 0.0)
            break;
    }
}

// Tries all codes of this coefficient and keeps the nearest on the scale where 32768 is 1.0; on a
// tie the lower code wins.
int nearestCode(int coef, double value)
{
    const int n = 1 << kReflBits[coef];
    int best = 0;
    double bestDist = 1e30;
    for (int i = 0; i < n; ++i) {
        const double d = std::fabs(reflValue(coef, i) / 32768.0 - value);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Picks the codebook reflection coefficients one order at a time, each the
// best for the filter built from the already quantised lower orders.
void quantiseReflections(const double r[kOrder + 1], uint8_t codes[kOrder])
{
    double a[kOrder + 1] = {1.0};
    for (int i = 1; i <= kOrder; ++i) {
        // Forward polynomial a (order i-1) and its reverse b = z^-i a(1/z).
        double b[kOrder + 1] = {};
        for (int j = 0; j < i; ++j)
            b[i - j] = a[j];
        // Adding k * b to a changes the prediction error to aRa + 2 k aRb + k * k aRa, as b has
        // the same energy as a. The minimum lies at k = -aRb / aRa; for order 1 that is -r[1] /
        // r[0].
        double aRa = 0, aRb = 0;
        for (int j = 0; j <= i; ++j)
            for (int l = 0; l <= i; ++l) {
                const double rr = r[std::abs(j - l)];
                aRa += a[j] * a[l] * rr;
                aRb += a[j] * b[l] * rr;
            }
        const double best = aRa > 0 ? -aRb / aRa : 0.0;
        const int code = nearestCode(i - 1, best);
        codes[i - 1] = uint8_t(code);
        // The polynomial goes on with the quantised value, not the ideal one, so that the higher
        // orders make up for part of the rounding.
        const double kq = reflValue(i - 1, code) / 32768.0;
        for (int j = 0; j <= i; ++j)
            a[j] += kq * b[j];
    }
}

// y = h * u over one subframe (zero state).
void convolve(const float h[kSub], const float *u, float y[kSub])
{
    std::fill(y, y + kSub, 0.f);
    // Input sample m only reaches outputs m and later. What would ring past the subframe is cut
    // off here and shows up in the next subframe's zero-input response instead.
    for (int m = 0; m < kSub; ++m) {
        const float um = u[m];
        float *out = y + m;
        for (int n = 0; n < kSub - m; ++n)
            out[n] += um * h[n];
    }
}

float dot(const float *a, const float *b, int n = kSub)
{
    float s = 0.f;
    for (int i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

// Error weighting filter on the coding error, with its memory.
struct Weighting {
    float num[kOrder], den[kOrder];
    // Takes predictor coefficients c, where A(z) = 1 - sum c[k] z^-(k+1). Tap k is scaled by the
    // gamma to the power k + 1: 0.92 then 0.8464 in the numerator, 0.6 then 0.36 in the
    // denominator.
    void setup(const float c[kOrder])
    {
        float g1 = kGammaNum, g2 = kGammaDen;
        for (int k = 0; k < kOrder; ++k, g1 *= kGammaNum, g2 *= kGammaDen) {
            num[k] = -c[k] * g1;
            den[k] = c[k] * g2;
        }
    }
    // Past inputs and outputs, newest first. They are kept apart from the coefficients so one
    // filter can run on a trial copy, on zero memory or on the real memory.
    struct Memory {
        float in[kOrder] = {}, out[kOrder] = {};
    };
    void run(const float *e, float *y, Memory &m) const
    {
        for (int n = 0; n < kSub; ++n) {
            float s = e[n];
            for (int k = 0; k < kOrder; ++k)
                s += num[k] * m.in[k] + den[k] * m.out[k];
            std::memmove(m.in + 1, m.in, (kOrder - 1) * sizeof(float));
            std::memmove(m.out + 1, m.out, (kOrder - 1) * sizeof(float));
            m.in[0] = e[n];
            m.out[0] = s;
            y[n] = s;
        }
    }
};

// Multipulse search for one subframe: 3 pulses in the first half, 4 in the
// second, one shared amplitude step. run() gives the change in weighted error.
class PulseSearch {
public:
    // Keeps a pointer to h, so h must outlive the search; run() can then be called for several
    // targets with the same correlation table.
    explicit PulseSearch(const float h[kSub]);
    float run(const float x[kSub], FrameCodes &codes, int q) const;
private:
    const float *m_h;
    // phi[i][j] is the correlation of the response to a pulse at i with the response to a pulse at
    // j, within the subframe; it is symmetric.
    float phi[kSub][kSub];
};

} // namespace

// What the encoder carries from frame to frame. Trials change model and wmem, so encode() saves
// both and puts the winner's back.
struct Encoder::State {
    SynthState model;
    float window[kWindow] = {};               // LPC analysis input: kPast old + this frame
    // The first kMaxLag entries come from earlier frames, the current frame follows.
    float resid[kMaxLag + kFrame] = {};       // LPC residual for the open-loop pitch
    // Memory of the weighting filter for the real coding error; moves on once per coded subframe,
    // after the codes are chosen.
    Weighting::Memory wmem;
    // When true the error is measured behind the post filter. The reference output and the impulse
    // response in encodeSubframe() must both follow this flag, or the search would aim at a
    // different signal from the one compared.
    bool matchPostFilter = true;

    void encode(const int16_t *pcm, uint8_t out[32]);
    int openLoopLag(int start) const;
    float encodeSubframe(int q, const float *s, const FrameFilters &f, int base, FrameCodes &codes);
    // A candidate prediction: err is the change in weighted error against using no prediction, so
    // a negative value is a gain.
    struct PitchChoice {
        float err;
        int code;
        int16_t vec[kSub];
    };
    static constexpr int kPitchTries = 3;
    int searchPitch(int base, const float x[kSub], const float h[kSub], PitchChoice out[kPitchTries]) const;
};

void Encoder::State::encode(const int16_t *pcm, uint8_t out[32])
{
    // The previous frame's last 80 samples move to the front. They fill the analysis window and
    // also serve as s[-1] to s[-8] in the prediction loops below.
    std::memmove(window, window + kFrame, kPast * sizeof(float));
    for (int n = 0; n < kFrame; ++n)
        window[kPast + n] = pcm[n];
    const float *s = window + kPast;

    // Short-term analysis.
    double r[kOrder + 1] = {};
    {
        float xw[kWindow];
        for (int n = 0; n < kWindow; ++n)
            xw[n] = window[n] * kWin.w[n];
        for (int k = 0; k <= kOrder; ++k) {
            double acc = 0;
            for (int n = k; n < kWindow; ++n)
                acc += double(xw[n]) * xw[n - k];
            r[k] = acc * kWin.lag[k];
        }
        // The factor adds a noise floor 40 dB down, which keeps the recursion well conditioned.
        // The added 1.0 keeps r[0] positive for digital silence, where the divisions by the error
        // energy would otherwise fail.
        r[0] = r[0] * 1.0001 + 1.0;
    }
    double a[kOrder + 1];
    // The unquantised filter serves only the residual for the pitch estimate; the transmitted
    // filter is derived separately from the same r.
    levinson(r, a);

    FrameCodes codes;
    quantiseReflections(r, codes.refl);

    // Residual for the open-loop pitch estimate.
    std::memmove(resid, resid + kFrame, kMaxLag * sizeof(float));
    for (int n = 0; n < kFrame; ++n) {
        double e = s[n];
        for (int j = 1; j <= kOrder; ++j)
            e += a[j] * s[n - j];
        resid[kMaxLag + n] = float(e);
    }

    // Blend the previous filter into the first half only when that predicts better.
    FrameFilters filt[2];
    double energy[2] = {};
    for (int flag = 0; flag < 2; ++flag) {
        // Both variants read model.prevFilter, so it must not be replaced before the frame is
        // finished.
        buildFilters(codes.refl, flag != 0, model.prevFilter, filt[flag]);
        for (int n = 0; n < 2 * kSub; ++n) {
            const int16_t *c = filt[flag].sub[n / kSub];
            double e = s[n];
            // These coefficients are predictors scaled by 4096, opposite in sign to a[] above,
            // hence the subtraction.
            for (int j = 0; j < kOrder; ++j)
                e -= c[j] / 4096.0 * s[n - 1 - j];
            energy[flag] += e * e;
        }
    }
    // On a tie the frame's own filter is used unblended.
    codes.interpolate = energy[1] < energy[0];
    const FrameFilters &f = filt[codes.interpolate ? 1 : 0];

    // Each half shares one pitch base. Every shift in kBaseShifts around the
    // open-loop lag is coded in full and the best kept; three shifts gain only
    // about 0.1 dB for three times the work.
    for (int half = 0; half < 2; ++half) {
        const int lag = openLoopLag(half * 2 * kSub);
        // A pitch code reaches offsets 0 to 5 above base + kMinLag, so this puts the estimated lag
        // at offset 3. Lag 60 gives base 39 and the lags 57 to 62.
        const int centre = lag - kMinLag - 3;
        const SynthState startModel = model;
        const Weighting::Memory startW = wmem;
        float bestErr = 1e30f;
        SynthState bestModel;
        Weighting::Memory bestW;
        FrameCodes bestCodes;
        int lastBase = -1;
        for (const int shift : kBaseShifts) {
            // The frame has room for bases 0 to 127 here: lag 18 would give -3 and becomes 0,
            // while lag 146 gives 125 and stays.
            const int base = std::clamp(centre + shift, 0, 127);
            if (base == lastBase)
                continue;
            lastBase = base;
            model = startModel;
            wmem = startW;
            // Starting from codes keeps the filter codes and, in the second half, what the first
            // half has already chosen.
            FrameCodes trial = codes;
            trial.pitchBase[half] = uint8_t(base);
            float err = 0.f;
            // The two subframes must run in order, as the second searches on the history and
            // filter memories the first leaves behind.
            for (int q = 2 * half; q < 2 * half + 2; ++q)
                err += encodeSubframe(q, s + q * kSub, f, base, trial);
            if (err < bestErr) {
                bestErr = err;
                bestModel = model;
                bestW = wmem;
                bestCodes = trial;
            }
        }
        // The state left by the last trial need not be the best one's, so the winner's model,
        // memory and codes go back together.
        model = bestModel;
        wmem = bestW;
        codes = bestCodes;
    }
    // Only now may the stored filter change: the next frame blends from it.
    std::memcpy(model.prevFilter, f.current, sizeof(model.prevFilter));
    packFrame(codes, out);
}

// Returns the lag with the highest squared correlation over energy across half a frame of
// residual, starting at start.
int Encoder::State::openLoopLag(int start) const
{
    const float *x = resid + kMaxLag + start;
    const int len = 2 * kSub;
    // The answer when no lag correlates positively, as in silence.
    int best = 60;
    float bestScore = 0.f;
    float scores[kMaxLag + 1] = {};
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        const float *y = x - lag;
        // Starting the energy at 1 avoids a division by zero on a silent stretch.
        float c = 0.f, e = 1.f;
        for (int n = 0; n < len; ++n) {
            c += x[n] * y[n];
            e += y[n] * y[n];
        }
        // Squaring would hide the sign, so an inverted match is scored 0 explicitly.
        scores[lag] = c > 0.f ? c * c / e : 0.f;
        if (scores[lag] > bestScore) {
            bestScore = scores[lag];
            best = lag;
        }
    }
    // Prefer a sub-multiple that scores nearly as well: avoids pitch doubling.
    for (int div = 4; div >= 2; --div) {
        // The largest divisor goes first, so the shortest good lag wins. For best = 120 the lags
        // 29 to 31 are tried, then 39 to 41, then 59 to 61, each needing more than 85% of the best
        // score.
        const int cand = best / div;
        if (cand < kMinLag)
            continue;
        for (int l = std::max(kMinLag, cand - 1); l <= std::min(kMaxLag, cand + 1); ++l)
            if (scores[l] > 0.85f * bestScore)
                return l;
    }
    return best;
}

// Chooses the codes of subframe q, writes them to codes and returns the weighted error energy. It
// also advances model and wmem, so a caller that wants to compare bases has to restore both first.
float Encoder::State::encodeSubframe(int q, const float *s, const FrameFilters &f, int base,
                                    FrameCodes &codes)
{
    const int16_t *filt = f.sub[q];
    float c[kOrder];
    for (int k = 0; k < kOrder; ++k)
        c[k] = filt[k] / 4096.f;
    Weighting w;
    w.setup(c);

    // Target: weighted difference between the input and the zero-input response.
    int16_t zero[kSub] = {}, pre[kSub], post[kSub];
    {
        // Runs on a copy with zero excitation, giving what the filters still ring from earlier
        // subframes without disturbing the real model.
        SynthState probe = model;
        probe.runSubframe(filt, f.firstRefl, zero, zero, pre, post);
    }
    // A pointer, not a copy: the final synthesis below refills pre and post, and ref then reads
    // the real output of this subframe.
    const int16_t *ref = matchPostFilter ? post : pre;
    float e[kSub], x[kSub];
    for (int n = 0; n < kSub; ++n)
        e[n] = s[n] - ref[n];
    {
        // The target needs the current memory but must not advance it; the real error is only
        // known at the end.
        Weighting::Memory m = wmem;
        w.run(e, x, m);
    }

    // Impulse response from excitation to weighted output.
    float h[kSub];
    {
        float syn[kSub];
        for (int n = 0; n < kSub; ++n) {
            float v = n == 0 ? 1.f : 0.f;
            // The bound k < n leaves out samples before the pulse, which are zero by definition.
            for (int k = 0; k < kOrder && k < n; ++k)
                v += c[k] * syn[n - 1 - k];
            syn[n] = v;
        }
        if (matchPostFilter) {
            float zc[kOrder], pc[kOrder];
            for (int k = 0; k < kOrder; ++k) {
                zc[k] = ((kPostZero[k] * filt[k]) >> 15) / 4096.f;
                pc[k] = ((kPostPole[k] * filt[k]) >> 15) / 4096.f;
            }
            // Three quarters of firstRefl on a scale of 65536: a value of 8000 gives 6000 / 65536,
            // about 0.092.
            const float tilt = (f.firstRefl - (f.firstRefl >> 2)) / 65536.f;
            float pole[kSub];
            float outv[kSub];
            for (int n = 0; n < kSub; ++n) {
                float z = syn[n];
                for (int k = 0; k < kOrder && k < n; ++k)
                    z -= zc[k] * syn[n - 1 - k];
                float p = z;
                for (int k = 0; k < kOrder && k < n; ++k)
                    p += pc[k] * pole[n - 1 - k];
                pole[n] = p;
                // The post filter's last stage: the tilt term adds part of the previous pole
                // output, then the gain of 0.875 applies.
                outv[n] = 0.875f * (p + (n > 0 ? tilt * pole[n - 1] : 0.f));
            }
            std::copy(outv, outv + kSub, syn);
        }
        // Zero memory, because h describes the excitation's effect alone; the ringing of the past
        // is already taken out of x.
        Weighting::Memory m;
        w.run(syn, h, m);
    }

    // Try the best few long-term predictions, each with its own pulses.
    PitchChoice choices[kPitchTries];
    const int tries = searchPitch(base, x, h, choices);
    PulseSearch pulsesSearch(h);
    float bestErr = 1e30f;
    int best = 0;
    FrameCodes trial = codes;
    for (int t = 0; t < tries; ++t) {
        float yp[kSub], x2[kSub], pvf[kSub];
        for (int n = 0; n < kSub; ++n)
            pvf[n] = choices[t].vec[n];
        convolve(h, pvf, yp);
        for (int n = 0; n < kSub; ++n)
            x2[n] = x[n] - yp[n];
        // Energy left after the prediction plus the change the pulses bring gives the full
        // weighted error, so choices with different predictions can be compared.
        const float err = dot(x2, x2) + pulsesSearch.run(x2, trial, q);
        // run() overwrites subframe q of trial each time, so the codes are copied out as soon as a
        // choice leads.
        if (err < bestErr) {
            bestErr = err;
            best = t;
            codes.pos[q] = trial.pos[q];
            codes.amps[q] = trial.amps[q];
            codes.step[q] = trial.step[q];
        }
    }
    codes.pitch[q] = uint8_t(choices[best].code);
    const int16_t *pv = choices[best].vec;

    int16_t pulses[kSub];
    placePulses(codes.pos[q], codes.amps[q], codes.step[q], pulses);
    // The search used a floating-point model of the filters. This run with the chosen integer
    // excitation gives the actual output and moves the history on.
    model.runSubframe(filt, f.firstRefl, pv, pulses, pre, post);
    for (int n = 0; n < kSub; ++n)
        e[n] = s[n] - ref[n];
    // Now the real memory advances, fed with the actual error, and x ends up holding the weighted
    // error that is returned.
    w.run(e, x, wmem);
    return dot(x, x);
}

// Ranks the pitch codes with a fast correlation formula, then checks the best four with the
// integer predictor. Fills out in order of rising error and returns how many entries are valid, at
// least one.
int Encoder::State::searchPitch(int base, const float x[kSub], const float h[kSub],
                                PitchChoice out[kPitchTries]) const
{
    float buf[kHistory + kSub];
    for (int i = 0; i < kHistory; ++i)
        buf[i] = int16_t(model.hist[i]);

    constexpr int kKeep = 4;
    struct Cand {
        float err;
        int code;
    } cands[kKeep];
    // Starting at error 0 means that only codes which lower the error get in; untouched places
    // keep kNoPitch and are skipped later.
    for (auto &cd : cands)
        cd = {0.f, kNoPitch};

    int lastOff = -1;
    float y0[kSub], y1[kSub];
    for (int d = 0; d <= 5; ++d) {
        // The limit keeps the vector at lag off + 1 from starting before the history.
        const int off = std::min(base + kMinLag + d, kHistory - 1);
        // At the limit further offsets would repeat the same vectors.
        if (off == lastOff)
            break;
        // Tap vectors at lags off+1 and off; beyond the history the excitation
        // is taken as periodic with lag off.
        float ext[kHistory + kSub];
        std::copy(buf, buf + kHistory, ext);
        // Must run upwards: for a lag shorter than the subframe it reads samples it has just
        // written. With off = 20, place kHistory + 20 repeats place kHistory.
        for (int i = kHistory; i < kHistory + kSub; ++i)
            ext[i] = ext[i - off];
        const float *u0 = ext + kHistory - 1 - off;
        const float *u1 = u0 + 1;
        // Without the periodic extension, lag off's vector is the previous
        // offset's lag off+1 vector.
        if (off == lastOff + 1 && off > kSub)
            std::copy(y0, y0 + kSub, y1);
        else
            convolve(h, u1, y1);
        convolve(h, u0, y0);
        const float b0 = dot(x, y0), b1 = dot(x, y1);
        const float r00 = dot(y0, y0), r01 = dot(y0, y1), r11 = dot(y1, y1);
        lastOff = off;
        // Codes are d * 25 + j: 0 to 124 for the first five offsets, and just 125 and 126 for the
        // last.
        const int taps = d == 5 ? 2 : 25;
        for (int j = 0; j < taps; ++j) {
            const float g0 = int16_t(kPitchTaps[j][0]) / 16384.f;
            const float g1 = int16_t(kPitchTaps[j][1]) / 16384.f;
            // The squared error of x - g0 * y0 - g1 * y1, multiplied out and without the constant
            // energy of x. The five products above serve all tap pairs of this offset, so no pair
            // needs its own convolution.
            const float err = -2.f * (g0 * b0 + g1 * b1) + g0 * g0 * r00 + 2.f * g0 * g1 * r01 + g1 * g1 * r11;
            if (err < cands[kKeep - 1].err) {
                int p = kKeep - 1;
                while (p > 0 && cands[p - 1].err > err) {
                    cands[p] = cands[p - 1];
                    --p;
                }
                cands[p] = {err, d * 25 + j};
            }
        }
    }

    // Check the best few exactly, through the real predictor; "none" always competes.
    int count = 0;
    // Inserts by rising error. When the list is full the worst entry falls out, and a newcomer no
    // better than that is refused.
    auto keep = [&](float err, int code, const int16_t *v) {
        if (count == kPitchTries && err >= out[count - 1].err)
            return;
        int p = count < kPitchTries ? count++ : kPitchTries - 1;
        while (p > 0 && out[p - 1].err > err) {
            out[p] = out[p - 1];
            --p;
        }
        out[p].err = err;
        out[p].code = code;
        std::copy(v, v + kSub, out[p].vec);
    };
    const int16_t silent[kSub] = {};
    keep(0.f, kNoPitch, silent);
    for (const auto &cd : cands) {
        if (cd.code == kNoPitch)
            continue;
        int16_t v[kSub];
        // The integer predictor may round differently from the formula above, so the error is
        // measured again on the vector that will really be used.
        model.pitchVector(base, cd.code, v);
        float vf[kSub], y[kSub];
        for (int n = 0; n < kSub; ++n)
            vf[n] = v[n];
        convolve(h, vf, y);
        keep(dot(y, y) - 2.f * dot(x, y), cd.code, v);
    }
    return count;
}

// Fills phi along its diagonals. Moving both pulses one place earlier adds a single product, so
// each entry costs one multiplication: phi[59][59] is h[0] squared and phi[58][58] adds h[1]
// squared.
PulseSearch::PulseSearch(const float h[kSub]) : m_h(h)
{
    for (int k = 0; k < kSub; ++k) {
        float acc = 0.f;
        for (int i = kSub - 1 - k; i >= 0; --i) {
            acc += h[kSub - 1 - i] * h[kSub - 1 - i - k];
            phi[i][i + k] = phi[i + k][i] = acc;
        }
    }
}

// Places seven pulses greedily, solves their amplitudes, ranks the sixteen steps, then refines
// near the best one. Writes the codes of subframe q and returns the change in error, negative for
// a gain.
float PulseSearch::run(const float x[kSub], FrameCodes &codes, int q) const
{
    const float *h = m_h;
    float d[kSub];
    for (int n = 0; n < kSub; ++n) {
        float acc = 0.f;
        for (int m = n; m < kSub; ++m)
            acc += x[m] * h[m - n];
        // How well a pulse at n matches the target. With phi it is all the search needs, so x is
        // not used again.
        d[n] = acc;
    }

    // Greedy multipulse placement: 3 pulses in the first half, 4 in the second.
    constexpr int kPulses = 7;
    int pos[kPulses];
    {
        float dr[kSub];
        std::copy(d, d + kSub, dr);
        bool used[kSub] = {};
        int quota[2] = {3, 4};
        for (int p = 0; p < kPulses; ++p) {
            // A place is always found, even for a zero target: a score is at least 0, and the
            // quotas add up to the number of pulses.
            int best = -1;
            float bestScore = -1.f;
            for (int n = 0; n < kSub; ++n) {
                const int half = n >= 30;
                if (used[n] || quota[half] == 0)
                    continue;
                // The error a lone pulse at n would remove with its ideal amplitude.
                const float score = dr[n] * dr[n] / (phi[n][n] + 1e-9f);
                if (score > bestScore) {
                    bestScore = score;
                    best = n;
                }
            }
            const float g = dr[best] / (phi[best][best] + 1e-9f);
            // Takes the new pulse's effect out of the correlations, so the next pulse goes for
            // what is still missing.
            for (int n = 0; n < kSub; ++n)
                dr[n] -= g * phi[n][best];
            used[best] = true;
            --quota[best >= 30];
            pos[p] = best;
        }
    }

    // Joint least-squares amplitudes for the chosen places.
    float amp[kPulses];
    {
        double m[kPulses][kPulses + 1];
        for (int i = 0; i < kPulses; ++i) {
            // The tiny addition on the diagonal keeps the system solvable when neighbouring places
            // have almost the same response.
            for (int j = 0; j < kPulses; ++j)
                m[i][j] = phi[pos[i]][pos[j]] + (i == j ? 1e-6 * phi[pos[i]][pos[i]] + 1e-9 : 0.0);
            m[i][kPulses] = d[pos[i]];
        }
        for (int col = 0; col < kPulses; ++col) {
            int piv = col;
            for (int r = col + 1; r < kPulses; ++r)
                if (std::fabs(m[r][col]) > std::fabs(m[piv][col]))
                    piv = r;
            std::swap(m[col], m[piv]);
            const double dv = m[col][col];
            // A column without a usable pivot is skipped, and its pulse gets amplitude 0 below.
            if (std::fabs(dv) < 1e-12)
                continue;
            for (int r = 0; r < kPulses; ++r) {
                if (r == col)
                    continue;
                const double fct = m[r][col] / dv;
                for (int cc = col; cc <= kPulses; ++cc)
                    m[r][cc] -= fct * m[col][cc];
            }
        }
        for (int i = 0; i < kPulses; ++i)
            amp[i] = std::fabs(m[i][i]) < 1e-12 ? 0.f : float(m[i][kPulses] / m[i][i]);
    }

    // Change in squared error from this pulse train, the target's own energy left out.
    auto error = [&](const int *ps, const float *v) {
        float e = 0.f;
        for (int i = 0; i < kPulses; ++i) {
            e -= 2.f * v[i] * d[ps[i]];
            for (int j = 0; j < kPulses; ++j)
                e += v[i] * v[j] * phi[ps[i]][ps[j]];
        }
        return e;
    };
    // Two bits: bit 0 picks the large level, three times the step, and bit 1 the minus sign. The
    // border of 2a lies midway: with a = 100, -250 becomes code 3, level -300. There is no zero
    // level, so each pulse always sounds.
    auto quantise = [](float value, int step) {
        const float a = kPulseStep[step];
        const int mag = std::fabs(value) >= 2.f * a ? 1 : 0;
        return mag | (value < 0.f ? 2 : 0);
    };

    int bestStep = 0;
    int lv[kPulses];
    float bestErr = 1e30f;
    // A cheap ranking with the greedy places fixed; moving pulses is left to refine() for the few
    // steps worth it.
    for (int st = 0; st < 16; ++st) {
        int c[kPulses];
        float v[kPulses];
        for (int i = 0; i < kPulses; ++i) {
            c[i] = quantise(amp[i], st);
            v[i] = pulseLevel(st, c[i]);
        }
        const float e = error(pos, v);
        if (e < bestErr) {
            bestErr = e;
            bestStep = st;
            std::copy(c, c + kPulses, lv);
        }
    }

    // Refine places and levels one pulse at a time with the others fixed, for
    // the chosen step and its neighbours.
    auto refine = [&](int step, int *pos, int *lv, float *v) {
        // amp belongs to the greedy places, so pos must hold those on entry.
        for (int i = 0; i < kPulses; ++i) {
            lv[i] = quantise(amp[i], step);
            v[i] = pulseLevel(step, lv[i]);
        }
        // cross[n]: correlation of place n with the current pulse train.
        float cross[kSub] = {};
        for (int i = 0; i < kPulses; ++i)
            for (int n = 0; n < kSub; ++n)
                cross[n] += v[i] * phi[n][pos[i]];
        for (int sweep = 0; sweep < 2; ++sweep) {
            bool changed = false;
            for (int i = 0; i < kPulses; ++i) {
                bool taken[kSub] = {};
                // The pulse's own place stays free, so it can keep its place and change only its
                // level.
                for (int j = 0; j < kPulses; ++j)
                    taken[pos[j]] = j != i;
                // Cost of pulse i at place n with level val, the others fixed:
                // val * (val * phi[n][n] - 2 t), t = d[n] - others' correlation.
                const float *mine = phi[pos[i]];
                const float a1 = float(kPulseStep[step]), a3 = 3.f * a1;
                float bestCost = v[i] * (v[i] * phi[pos[i]][pos[i]] - 2.f * (d[pos[i]] - cross[pos[i]] + v[i] * mine[pos[i]]));
                int bestPos = pos[i], bestCode = lv[i];
                // A pulse never leaves its half, which preserves the split of three and four that
                // the packing relies on.
                const int lo = pos[i] < 30 ? 0 : 30;
                for (int n = lo; n < lo + 30; ++n) {
                    if (taken[n])
                        continue;
                    // cross includes pulse i itself, so its share is added back to see only the
                    // others.
                    const float t = d[n] - cross[n] + v[i] * mine[n];
                    const float at = std::fabs(t), pn = phi[n][n];
                    // The ideal amplitude is t / pn; multiplying by pn saves the division. With a1
                    // = 100, pn = 2 and t = 500 the ideal is 250, and 500 >= 400 picks the large
                    // level.
                    const bool big = at >= 2.f * a1 * pn;
                    const float mag = big ? a3 : a1;
                    const float c = mag * (mag * pn - 2.f * at);
                    // The small margin stops pulses from moving back and forth on rounding noise.
                    if (c < bestCost - 1e-6f) {
                        bestCost = c;
                        bestPos = n;
                        bestCode = (big ? 1 : 0) | (t < 0.f ? 2 : 0);
                    }
                }
                if (bestPos != pos[i] || bestCode != lv[i]) {
                    const float val = pulseLevel(step, bestCode);
                    // Swaps the old pulse for the new one in cross; this must come before pos[i]
                    // and v[i] change.
                    for (int n = 0; n < kSub; ++n)
                        cross[n] += val * phi[n][bestPos] - v[i] * phi[n][pos[i]];
                    pos[i] = bestPos;
                    lv[i] = bestCode;
                    v[i] = val;
                    changed = true;
                }
            }
            if (!changed)
                break;
        }
        return error(pos, v);
    };
    // Each step must start from these places, while pos is overwritten as soon as a step leads.
    const int greedyPos[kPulses] = {pos[0], pos[1], pos[2], pos[3], pos[4], pos[5], pos[6]};
    float v[kPulses];
    // Reset because the earlier error was for unrefined pulses, and because v is only filled when
    // a refined result is accepted.
    bestErr = 1e30f;
    const int centreStep = bestStep;
    for (int st = std::max(0, centreStep - kStepReach); st <= std::min(15, centreStep + kStepReach); ++st) {
        int tp[kPulses], tl[kPulses];
        float tv[kPulses];
        std::copy(greedyPos, greedyPos + kPulses, tp);
        const float e = refine(st, tp, tl, tv);
        if (e < bestErr) {
            bestErr = e;
            bestStep = st;
            std::copy(tp, tp + kPulses, pos);
            std::copy(tl, tl + kPulses, lv);
            std::copy(tv, tv + kPulses, v);
        }
    }

    // Order the pulses by place within each half and write the codes.
    int order[kPulses];
    for (int i = 0; i < kPulses; ++i)
        order[i] = i;
    // One sort over all pulses is enough: the three places below 30 come out first, the four from
    // 30 on after them.
    std::sort(order, order + kPulses, [&](int a, int b) { return pos[a] < pos[b]; });
    int first[3], second[4];
    uint16_t amps = 0;
    for (int k = 0; k < kPulses; ++k) {
        const int i = order[k];
        if (k < 3)
            first[k] = pos[i];
        else
            second[k - 3] = pos[i] - 30;
        // The earliest pulse takes the highest two bits: k = 0 shifts by 12 and k = 6 by 0, 14
        // bits in all.
        amps = uint16_t(amps | lv[i] << (2 * (6 - k)));
    }
    // The first half's code sits above the low 15 bits. Four places out of 30 allow 27405
    // combinations, which fit below 32768.
    codes.pos[q] = encodePositions(first, 3) << 15 | encodePositions(second, 4);
    codes.amps[q] = amps;
    codes.step[q] = uint8_t(bestStep);
    return error(pos, v);
}

// The special members are defined here, where State is complete, as unique_ptr needs for
// destroying it.
Encoder::Encoder() : m_state(std::make_unique<State>()) {}
Encoder::~Encoder() = default;
Encoder::Encoder(Encoder &&) noexcept = default;
Encoder &Encoder::operator=(Encoder &&) noexcept = default;

// pcm240 must hold 240 samples. An Encoder that was moved from has no state and needs a new one
// assigned before this call.
void Encoder::encodeFrame(const int16_t *pcm240, uint8_t out[32])
{
    m_state->encode(pcm240, out);
}

// Decoding needs only the synthesis state; the windows and weighting memory serve the search
// alone.
struct Decoder::State {
    SynthState model;
};

Decoder::Decoder() : m_state(std::make_unique<State>()) {}
Decoder::~Decoder() = default;

void Decoder::decodeFrame(const uint8_t in[32], int16_t out[240])
{
    FrameCodes codes;
    unpackFrame(in, codes);
    FrameFilters f;
    SynthState &m = m_state->model;
    // Reads the previous frame's filter, so it has to come before the copy at the end.
    buildFilters(codes.refl, codes.interpolate, m.prevFilter, f);
    for (int q = 0; q < 4; ++q) {
        int16_t pv[kSub], pulses[kSub], pre[kSub];
        // Subframes 0 and 1 share the first base, 2 and 3 the second. The vector comes from the
        // excitation history, so the subframe before must already have been run.
        m.pitchVector(codes.pitchBase[q >> 1], codes.pitch[q], pv);
        placePulses(codes.pos[q], codes.amps[q], codes.step[q], pulses);
        // The output is the last buffer, the same one the encoder compares with while
        // matchPostFilter is set; pre is dropped.
        m.runSubframe(f.sub[q], f.firstRefl, pv, pulses, pre, out + q * kSub);
    }
    std::memcpy(m.prevFilter, f.current, sizeof(m.prevFilter));
}

} // namespace truespeech

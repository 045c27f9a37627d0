#pragma once
#include <vector>

// The level of a sound in frequency bands, for spectrum displays: a Hann
// window and a real FFT (FFTW, single precision) over the latest samples,
// the power of each band summed and given in dB, 0 dB being a full-scale sine
// inside the band. Bands are spaced evenly in octaves. Silence reads FloorDb.
//
// One analyser belongs to one thread at a time; making a plan is guarded, so
// analysers may live on different threads.
class BandAnalyser {
public:
    static constexpr float FloorDb = -96.0f;

    // fftSize: a power of two (samples taken per analysis).
    explicit BandAnalyser(int fftSize = 4096, int bands = 32, double lowHz = 50, double highHz = 16000);
    ~BandAnalyser();
    BandAnalyser(const BandAnalyser &) = delete;
    BandAnalyser &operator=(const BandAnalyser &) = delete;

    int fftSize() const { return m_size; }
    int bandCount() const { return m_bands; }
    // Edges of band i in Hz.
    double bandLow(int i) const;
    double bandHigh(int i) const;
    // The band that holds a frequency (-1 outside them all).
    int bandOf(double hz) const;

    // Mono samples (the latest count; fewer than fftSize are padded with
    // silence before them) at a sample rate; levels gets bandCount() values.
    void analyse(const float *mono, int count, int sampleRate, std::vector<float> &levels);

private:
    int m_size;
    int m_bands;
    double m_low, m_high;
    void plan();
    std::vector<float> m_window;
    // Each band's first and last FFT bin, for the sample rate they were worked out for.
    int m_binsRate = 0;
    std::vector<int> m_firstBin, m_lastBin;
    float *m_in = nullptr;     // FFTW's aligned buffers
    void *m_out = nullptr;
    void *m_plan = nullptr;
};

// Pink noise (Paul Kellet's filter of white noise) at a given RMS, seeded
// so every run hears the same: the noise of a room under the piano.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace listentest {

inline std::vector<float> pinkNoise(std::size_t samples, double rms) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> white(-1, 1);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, energy = 0;
    std::vector<float> out(samples);
    for (float& v : out) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
        energy += static_cast<double>(v) * v;
    }
    const double scale = samples ? rms / std::sqrt(energy / static_cast<double>(samples)) : 0;
    for (float& v : out) v = static_cast<float>(v * scale);
    return out;
}

}  // namespace listentest

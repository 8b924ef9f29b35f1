// Speech in the room at a given level: the recording looped to a length,
// scaled so its level while it speaks (the loud half of its 20 ms pieces;
// its pauses would pull a plain RMS down) is `rms`.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace listentest {

inline std::vector<float> speechAt(const std::vector<float>& speech, std::size_t samples, double rms) {
    std::vector<float> out;
    constexpr std::size_t kPiece = 960;
    std::vector<double> pieces;
    for (std::size_t i = 0; i + kPiece <= speech.size(); i += kPiece) {
        double e = 0;
        for (std::size_t k = i; k < i + kPiece; ++k) e += static_cast<double>(speech[k]) * speech[k];
        pieces.push_back(std::sqrt(e / kPiece));
    }
    if (pieces.empty()) return out;
    std::sort(pieces.begin(), pieces.end());
    double loud = 0;
    for (std::size_t i = pieces.size() / 2; i < pieces.size(); ++i) loud += pieces[i] * pieces[i];
    const double speaking = std::sqrt(loud / static_cast<double>(pieces.size() - pieces.size() / 2));
    out.reserve(samples);
    while (out.size() < samples) {
        for (float v : speech) {
            if (out.size() == samples) break;
            out.push_back(static_cast<float>(v * rms / speaking));
        }
    }
    return out;
}

}  // namespace listentest

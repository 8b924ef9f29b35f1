// The desktop's mixer (engine/mix) driven by a list of steps on stdin, so
// the browser's worklet mixer can be fed the same steps and the two outputs
// compared. One step a line:
//   rate R                          the mixer's rate (first line)
//   sound ID FRAMES L0 R0 L1 R1 ... a sound's interleaved samples
//   play ID GAIN_L GAIN_R LOOP START TAG   START -1: as soon as possible
//   halt
//   render FRAMES                   one callback of FRAMES frames
// Prints every rendered sample, interleaved, one a line. Exits 2 on a line
// it cannot read, saying which.
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/mix/Mixer.h"

int main() {
    std::unique_ptr<engine::Mixer> mixer;
    std::map<int, std::vector<std::int16_t>> sounds;
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& why) {
        std::cerr << "line " << number << ": " << why << ": " << line << "\n";
        return 2;
    };
    while (std::getline(std::cin, line)) {
        ++number;
        std::istringstream in(line);
        std::string kind;
        if (!(in >> kind)) continue;
        if (kind == "rate") {
            int rate = 0;
            if (!(in >> rate) || rate <= 0) return bad("no rate");
            mixer = std::make_unique<engine::Mixer>(rate);
            continue;
        }
        if (!mixer) return bad("a step before the rate");
        if (kind == "sound") {
            int id = 0;
            std::int64_t frames = 0;
            if (!(in >> id >> frames) || frames < 0) return bad("no id or length");
            std::vector<std::int16_t>& samples = sounds[id];
            samples.resize(static_cast<std::size_t>(frames) * 2);
            for (std::int16_t& s : samples) {
                if (!(in >> s)) return bad("too few samples");
            }
        } else if (kind == "play") {
            int id = 0, loop = 0;
            engine::Mixer::Play p;
            if (!(in >> id >> p.gains.left >> p.gains.right >> loop >> p.startFrame >> p.tag)) {
                return bad("a play needs ID GAIN_L GAIN_R LOOP START TAG");
            }
            // A sound never given stays empty: the mixer plays nothing of it.
            auto it = sounds.find(id);
            if (it != sounds.end()) {
                p.sound = engine::MixSound{it->second.data(), static_cast<std::int64_t>(it->second.size() / 2)};
            }
            p.loop = loop != 0;
            mixer->play(p);
        } else if (kind == "halt") {
            mixer->pauseAll();
        } else if (kind == "render") {
            int frames = 0;
            if (!(in >> frames) || frames < 0) return bad("no frame count");
            std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
            mixer->render(out.data(), frames);
            std::ostringstream text;
            for (std::int16_t s : out) text << s << '\n';
            std::cout << text.str();
        } else {
            return bad("unknown step");
        }
    }
    return 0;
}

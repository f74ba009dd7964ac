// flarnwick_sfx: a small game-effect synthesiser.
//
//   flarnwick_sfx INPUT OUTPUT.wav
//
// INPUT is either a sound-effect parameter file (*.sfx) or a music note file
// (*.mus); both are plain text, one setting a line, '#' starts a comment.
// The output is 16-bit PCM mono WAV at 44100 Hz, normalised to the file's
// "peak" level so that nothing clips.
//
// Sound-effect files (*.sfx) hold global settings followed by one or more
// layers; every "layer" line starts a new voice and the voices are mixed:
//
//   peak 0.85                 output peak after normalisation (0..1)
//   delay 0.12 0.4 0.3        echo: time in s, feedback, wet mix
//   layer
//     wave square             square | saw | triangle | sine | noise
//     duty 0.5 [0.25]         square duty cycle (start [end])
//     freq 440 [110]          pitch in Hz (start [end]); noise: clock rate
//     curve exp               pitch slide curve: exp | lin
//     start 0.0               layer onset in s
//     length 0.2              time held before release, in s
//     adsr A D S R            envelope: attack s, decay s, sustain 0..1, release s
//     vibrato DEPTH RATE      depth in semitones, rate in Hz
//     arp STEP SEMI...        arpeggio: every STEP seconds the next offset
//     lowpass F [F_END] [Q]   resonant low-pass, cutoff sweeps exponentially
//     highpass F              high-pass cutoff in Hz
//     volume 0.8              layer gain
//
// Music files (*.mus) define instruments (the same voice keys between
// "instrument NAME" and "end"), a drum map, patterns of step tokens and the
// song order:
//
//   tempo 140                 beats per minute
//   steps 4                   steps per beat
//   delay 0.32 0.35           echo bus: time in s, feedback
//   instrument lead ... echo 0.3 ... end
//   drum k kick               token letter k plays instrument "kick"
//   pattern a
//     lead  C5 - - . E5 - G5 -     note, '-' holds, '.' rests, C4+E4 chords
//     drums k . h . s . h .        letters of the drum map, '.' rests
//   end
//   song a a b a
//
// A track line names an instrument (or "drums"); '|' tokens are ignored.
// Music is rendered loopable: tails that run past the end are folded back
// onto the start.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = std::numbers::pi;

// Thrown by the parsers and by note playback in render_music, and caught in main, which puts the
// input path in front of the message. Syntax errors carry a line number in the text; errors found
// during playback carry the pattern name instead.
struct ParseError {
    std::string message;
};

enum class Wave { Square, Saw, Triangle, Sine, Noise };

// Settings of one sound, filled by voice_key and read by render_voice. An sfx layer and a music
// instrument share this type. The end values duty_end, freq_end and lp_end use -1 to mean "no
// sweep", which lerp_param answers by returning the start value. A cutoff of 0 in lp or hp leaves
// that filter out.
struct Voice {
    Wave wave = Wave::Square;
    double duty = 0.5;
    double duty_end = -1.0;
    double freq = 440.0;
    double freq_end = -1.0;
    bool exp_curve = true;
    double start = 0.0;
    double length = 0.1;
    double attack = 0.005;
    double decay = 0.05;
    double sustain = 0.7;
    double release = 0.05;
    double vib_depth = 0.0;
    double vib_rate = 0.0;
    double arp_step = 0.0;
    std::vector<double> arp;
    double lp = 0.0;
    double lp_end = -1.0;
    double lp_q = 0.707;
    double hp = 0.0;
    double volume = 1.0;
    double echo = 0.0;  // music only: send to the echo bus
};

// Small deterministic generator so builds are reproducible.
struct Noise {
    // The xorshift state must not be zero: shifts and xors of zero stay zero, and the noise would
    // become constant.
    std::uint32_t s = 0x9E3779B9u;
    double next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (static_cast<double>(s) / 4294967295.0) * 2.0 - 1.0;
    }
};

// Topology-preserving state-variable filter.
struct Svf {
    // The two integrator memories. They carry the signal from sample to sample, so each rendered
    // note needs its own Svf, fed in order.
    double ic1 = 0.0, ic2 = 0.0;
    double low(double x, double fc, double q) {
        // tan() grows without bound as the cutoff nears half the sample rate, so it is held at or
        // below 0.45 * 44100 = 19845 Hz. The coefficients are worked out anew on each call because
        // the cutoff may sweep.
        fc = std::clamp(fc, 10.0, kRate * 0.45);
        const double g = std::tan(kPi * fc / kRate);
        // Damping is the inverse of resonance: q 0.707 gives k of about 1.41 and no resonant peak,
        // while q 5 gives 0.2 and a strong one. The floor of 0.1 avoids division by zero.
        const double k = 1.0 / std::max(q, 0.1);
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return v2;
    }
};

struct OnePoleHp {
    double prev_in = 0.0, prev_out = 0.0;
    double run(double x, double fc) {
        const double rc = 1.0 / (2.0 * kPi * fc);
        // Discrete form of an RC high-pass. At fc 100 Hz, rc is about 0.00159 s and a about 0.986,
        // so a steady input fades out while fast changes pass. fc must be above zero; render_voice
        // calls this only when that holds.
        const double a = rc / (rc + 1.0 / kRate);
        const double y = a * (prev_out + x - prev_in);
        prev_in = x;
        prev_out = y;
        return y;
    }
};

// Correction that rounds off a jump of the waveform at phase 0 to reduce aliasing. t is the phase
// in 0..1 and dt the phase step per sample. It is non-zero only within one sample either side of
// the jump: 0 at t = dt, -1 at t = 0, and rising towards +1 as t nears 1. Added to a rising square
// edge, it turns the raw +1 at phase 0 into the midpoint 0.
double poly_blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Value at fraction u of a sweep from a to b; a negative b means no sweep. From 440 to 110 at u =
// 0.5, the exponential curve gives 440 * 0.25^0.5 = 220 and the linear one 275. The exponential
// form needs both ends above zero, otherwise the linear one is used. Clamping u keeps the end
// value through the release, where u runs past 1.
double lerp_param(double a, double b, double u, bool expo) {
    if (b < 0.0) return a;
    u = std::clamp(u, 0.0, 1.0);
    if (expo && a > 0.0 && b > 0.0) return a * std::pow(b / a, u);
    return a + (b - a) * u;
}

// Renders one note of a voice into out, starting at sample `at`. `freq`
// overrides the voice's own start pitch (the end pitch keeps its ratio).
void render_voice(const Voice& v, double freq, double length, std::vector<double>& out,
                  std::size_t at, Noise& noise) {
    const double total = length + v.release;
    const auto n = static_cast<std::size_t>(total * kRate);
    // The buffer only grows, and samples are added further down rather than assigned, so several
    // voices can be mixed into the same buffer in any length order.
    if (out.size() < at + n) out.resize(at + n, 0.0);
    // Keeping the slide as a ratio lets an instrument follow the played note: "freq 440 110" gives
    // 0.25, so a C5 at 523.25 Hz slides to about 130.8 Hz. The division relies on voice_key
    // rejecting a freq of zero or less.
    const double ratio = v.freq_end > 0.0 ? v.freq_end / v.freq : -1.0;
    double phase = 0.0;
    double tri_state = 0.0;
    // Drawn for voices of all waves, so adding or removing a voice shifts the random sequence of
    // the noise voices rendered after it.
    double held = noise.next();
    Svf lp;
    OnePoleHp hp;
    // Negative means not yet known; it is set once, on the first sample at or after the end of the
    // held time.
    double level_at_release = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // envelope
        double env;
        if (t < length) {
            if (t < v.attack) {
                env = v.attack > 0.0 ? t / v.attack : 1.0;
            } else if (t < v.attack + v.decay) {
                const double u = (t - v.attack) / v.decay;
                env = 1.0 + (v.sustain - 1.0) * u;
            } else {
                env = v.sustain;
            }
        } else {
            if (level_at_release < 0.0) {
                // level reached at the moment of release
                const double tl = length;
                // A note may end before its attack or decay is over, and the release has to begin
                // from the level reached there, or the sound would click. With attack 0.2 and
                // length 0.1 the release starts at 0.5, not at the sustain level.
                if (tl < v.attack) {
                    level_at_release = v.attack > 0.0 ? tl / v.attack : 1.0;
                } else if (tl < v.attack + v.decay) {
                    level_at_release = 1.0 + (v.sustain - 1.0) * (tl - v.attack) / v.decay;
                } else {
                    level_at_release = v.sustain;
                }
            }
            const double u = v.release > 0.0 ? (t - length) / v.release : 1.0;
            // Squaring the falling ramp makes the release drop quickly and then flatten out:
            // halfway through, a quarter of the starting level is left.
            env = level_at_release * std::max(0.0, 1.0 - u) * std::max(0.0, 1.0 - u);
        }
        // pitch
        const double u = length > 0.0 ? t / length : 1.0;
        double f = ratio > 0.0 ? lerp_param(freq, freq * ratio, u, v.exp_curve) : freq;
        if (!v.arp.empty() && v.arp_step > 0.0) {
            // Offsets are taken from the base pitch and do not add up. With "arp 0.05 0 4 7", t =
            // 0.12 gives step 2 and so 7 semitones, a factor of about 1.498; at 0.15 the list
            // starts again. It keeps cycling through the release.
            const auto idx = static_cast<std::size_t>(t / v.arp_step) % v.arp.size();
            f *= std::pow(2.0, v.arp[idx] / 12.0);
        }
        if (v.vib_depth > 0.0 && v.vib_rate > 0.0) {
            f *= std::pow(2.0, v.vib_depth * std::sin(2.0 * kPi * v.vib_rate * t) / 12.0);
        }
        // Keeping dt below 0.5 means the phase wraps at most once per sample and the two
        // correction zones of poly_blep cannot overlap.
        f = std::clamp(f, 1.0, kRate * 0.49);
        const double dt = f / kRate;
        // oscillator
        double s = 0.0;
        switch (v.wave) {
            case Wave::Square: {
                // The limits keep both edges of the pulse present; at 0 or 1 the wave would be a
                // constant level.
                const double d = std::clamp(lerp_param(v.duty, v.duty_end, u, false), 0.02, 0.98);
                s = phase < d ? 1.0 : -1.0;
                s += poly_blep(phase, dt);
                // Phase measured from the falling edge, wrapped into 0..1 as poly_blep expects.
                // That edge jumps downwards, so its correction is subtracted.
                double p2 = phase - d;
                if (p2 < 0.0) p2 += 1.0;
                s -= poly_blep(p2, dt);
                break;
            }
            case Wave::Saw:
                s = 2.0 * phase - 1.0 - poly_blep(phase, dt);
                break;
            case Wave::Triangle: {
                // integrated band-limited square
                double sq = phase < 0.5 ? 1.0 : -1.0;
                sq += poly_blep(phase, dt);
                double p2 = phase + 0.5;
                if (p2 >= 1.0) p2 -= 1.0;
                sq -= poly_blep(p2, dt);
                // Leaky integrator: the leak lets any constant offset die away, and scaling the
                // input by dt keeps the loudness about the same at different pitches. The state
                // settles near ±0.245 at low pitches, which the factor of 4 below brings close to
                // ±1.
                tri_state = dt * sq + (1.0 - dt) * tri_state;
                s = tri_state * 4.0;
                break;
            }
            case Wave::Sine:
                s = std::sin(2.0 * kPi * phase);
                break;
            case Wave::Noise:
                s = held;
                break;
        }
        phase += dt;
        if (phase >= 1.0) {
            phase -= std::floor(phase);
            // The random value changes once per cycle, so freq acts as a clock: at 441 Hz each
            // value is held for about 100 samples, giving a coarser, darker noise than a high
            // rate.
            if (v.wave == Wave::Noise) held = noise.next();
        }
        // Filtering comes before the envelope, so the fade to zero at the end also silences
        // whatever the filters still ring with.
        if (v.lp > 0.0) s = lp.low(s, lerp_param(v.lp, v.lp_end, u, true), v.lp_q);
        if (v.hp > 0.0) s = hp.run(s, v.hp);
        out[at + i] += s * env * v.volume;
    }
}

// Adds echoes to buf in place and lengthens it to hold them. With feedback 0.4 and mix 0.3, a
// click of 1.0 returns as 0.3, 0.12, 0.048 and so on, each d samples apart. A delay shorter than
// one sample or a mix of zero leaves buf unchanged.
void apply_delay(std::vector<double>& buf, double time, double feedback, double mix) {
    const auto d = static_cast<std::size_t>(time * kRate);
    if (d == 0 || mix <= 0.0) return;
    // Feedback must stay below 1, or the echoes would not fade and the logarithm below would reach
    // zero or change sign.
    feedback = std::clamp(feedback, 0.0, 0.95);
    // room for the echoes to die away (to about -60 dB)
    std::size_t repeats = feedback > 0.0
        ? static_cast<std::size_t>(std::ceil(std::log(0.001) / std::log(feedback))) : 1;
    // Feedback 0.5 needs 10 repeats to fall to a thousandth; 0.95 would need 135, so the cap
    // bounds the added length at 40 delays.
    repeats = std::min<std::size_t>(repeats, 40);
    const std::size_t dry_len = buf.size();
    buf.resize(dry_len + d * repeats, 0.0);
    std::vector<double> wet(buf.size(), 0.0);
    for (std::size_t i = d; i < buf.size(); ++i) {
        // Each echo reads the one before it from wet, so i has to rise. buf is left untouched
        // until this loop is done; mixing in the same pass would feed the mixed echoes back a
        // second time.
        wet[i] = buf[i - d] + wet[i - d] * feedback;
    }
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] += wet[i] * mix;
}

// A comment starts at a '#' that begins a word, so sharps such as G#5 stay.
std::string trim_comment(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The cast matters because isspace is undefined for negative char values, which bytes of
        // non-ASCII text can be.
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Reads word i of a line as a finite number. w must not be empty, since the message for a missing
// value quotes w[0].
double num(const std::vector<std::string>& w, std::size_t i, int lineno) {
    if (i >= w.size()) {
        throw ParseError{"line " + std::to_string(lineno) + ": '" + w[0] + "' needs more values"};
    }
    try {
        std::size_t used = 0;
        const double v = std::stod(w[i], &used);
        // stod stops at the first bad character, so comparing the used length rejects "12abc"; it
        // also accepts "inf" and "nan", which isfinite rejects. The exception thrown here goes to
        // the catch below, which turns it, like stod's own errors, into a ParseError.
        if (used != w[i].size() || !std::isfinite(v)) throw std::invalid_argument("x");
        return v;
    } catch (const std::exception&) {
        throw ParseError{"line " + std::to_string(lineno) + ": '" + w[i] + "' is not a number"};
    }
}

// Applies a voice setting; returns false when the key is not a voice key.
bool voice_key(Voice& v, const std::vector<std::string>& w, int lineno) {
    const std::string& k = w[0];
    if (k == "wave") {
        if (w.size() < 2) throw ParseError{"line " + std::to_string(lineno) + ": wave needs a name"};
        static const std::map<std::string, Wave> waves = {{"square", Wave::Square},
            {"saw", Wave::Saw}, {"triangle", Wave::Triangle}, {"sine", Wave::Sine},
            {"noise", Wave::Noise}};
        auto it = waves.find(w[1]);
        if (it == waves.end()) {
            throw ParseError{"line " + std::to_string(lineno) + ": unknown wave '" + w[1] + "'"};
        }
        v.wave = it->second;
    } else if (k == "duty") {
        v.duty = num(w, 1, lineno);
        // Writing -1 when the second value is absent also clears an end value set by an earlier
        // line with the same key. freq and lowpass do likewise.
        v.duty_end = w.size() > 2 ? num(w, 2, lineno) : -1.0;
    } else if (k == "freq") {
        v.freq = num(w, 1, lineno);
        v.freq_end = w.size() > 2 ? num(w, 2, lineno) : -1.0;
        if (v.freq <= 0.0) throw ParseError{"line " + std::to_string(lineno) + ": freq must be > 0"};
    } else if (k == "curve") {
        // Anything other than "lin", including a missing word, selects the exponential curve.
        v.exp_curve = w.size() < 2 || w[1] != "lin";
    } else if (k == "start") {
        v.start = std::max(0.0, num(w, 1, lineno));
    } else if (k == "length") {
        v.length = std::clamp(num(w, 1, lineno), 0.0, 120.0);
    } else if (k == "adsr") {
        v.attack = std::max(0.0, num(w, 1, lineno));
        v.decay = std::max(1e-4, num(w, 2, lineno));
        v.sustain = std::clamp(num(w, 3, lineno), 0.0, 1.0);
        // Together with the 120 s limit on length, this bounds one voice to 150 s, about 6.6
        // million samples.
        v.release = std::clamp(num(w, 4, lineno), 0.0, 30.0);
    } else if (k == "vibrato") {
        v.vib_depth = num(w, 1, lineno);
        v.vib_rate = num(w, 2, lineno);
    } else if (k == "arp") {
        v.arp_step = num(w, 1, lineno);
        v.arp.clear();
        for (std::size_t i = 2; i < w.size(); ++i) v.arp.push_back(num(w, i, lineno));
    } else if (k == "lowpass") {
        v.lp = num(w, 1, lineno);
        v.lp_end = w.size() > 2 ? num(w, 2, lineno) : -1.0;
        v.lp_q = w.size() > 3 ? num(w, 3, lineno) : 0.707;
    } else if (k == "highpass") {
        v.hp = num(w, 1, lineno);
    } else if (k == "volume") {
        v.volume = num(w, 1, lineno);
    } else if (k == "echo") {
        v.echo = std::clamp(num(w, 1, lineno), 0.0, 1.0);
    } else {
        return false;
    }
    return true;
}

// A finished mix at whatever level the voices add up to, with the peak that write_wav should scale
// it to.
struct Output {
    std::vector<double> samples;
    double peak = 0.89;
};

// Reads the whole file before rendering anything, so peak and delay may stand before, between or
// after the layers.
Output render_sfx(std::istream& in) {
    Output out;
    std::vector<Voice> layers;
    double delay_t = 0.0, delay_fb = 0.0, delay_mix = 0.0;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        auto w = split(trim_comment(line));
        if (w.empty()) continue;
        if (w[0] == "layer") {
            layers.emplace_back();
        } else if (w[0] == "peak") {
            out.peak = std::clamp(num(w, 1, lineno), 0.05, 0.99);
        } else if (w[0] == "delay") {
            delay_t = num(w, 1, lineno);
            delay_fb = num(w, 2, lineno);
            delay_mix = num(w, 3, lineno);
        } else if (layers.empty() || !voice_key(layers.back(), w, lineno)) {
            throw ParseError{"line " + std::to_string(lineno) + ": unknown setting '" + w[0] + "'"};
        }
    }
    if (layers.empty()) throw ParseError{"no layer defined"};
    Noise noise;
    for (const auto& v : layers) {
        render_voice(v, v.freq, v.length, out.samples,
                     static_cast<std::size_t>(v.start * kRate), noise);
    }
    apply_delay(out.samples, delay_t, delay_fb, delay_mix);
    // drop the inaudible end of the echo tail
    double maxv = 0.0;
    for (double s : out.samples) maxv = std::max(maxv, std::abs(s));
    // Trailing samples below a thousandth of the loudest one are cut, then up to 64 of them, about
    // 1.5 ms, are given back so the end is not abrupt. A silent buffer is not shortened, because
    // no sample is below zero.
    std::size_t keep = out.samples.size();
    while (keep > 1 && std::abs(out.samples[keep - 1]) < maxv * 1e-3) --keep;
    out.samples.resize(std::min(out.samples.size(), keep + 64));
    return out;
}

// Turns a name such as "C#5" or "Bb3" into Hz, or returns nothing if it is malformed. The letter
// may be in either case, but a flat is a lower-case b. A4 gives (4 + 1) * 12 + 9 = 69 and so
// exactly 440 Hz; C5 gives 72 and 523.25 Hz.
std::optional<double> note_freq(const std::string& tok) {
    if (tok.size() < 2) return std::nullopt;
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                             {'G', 7}, {'A', 9}, {'B', 11}};
    auto it = base.find(static_cast<char>(std::toupper(static_cast<unsigned char>(tok[0]))));
    if (it == base.end()) return std::nullopt;
    int semi = it->second;
    std::size_t i = 1;
    if (tok[i] == '#') { ++semi; ++i; }
    else if (tok[i] == 'b') { --semi; ++i; }
    // Catches a name with an accidental but no octave, such as "C#".
    if (i >= tok.size()) return std::nullopt;
    int octave = 0;
    try {
        std::size_t used = 0;
        octave = std::stoi(tok.substr(i), &used);
        if (used != tok.size() - i) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

struct Lane {
    std::string name;
    std::vector<std::string> steps;
};

struct Pattern {
    std::vector<Lane> lanes;
    // Step count of the longest lane. It sets how far the song moves on, so shorter lanes simply
    // stay quiet to the end of the pattern.
    std::size_t length = 0;
};

// Works in two stages: parse the file into instruments, drums, patterns and song order, then play
// the song into dry and wet buffers, which are joined and cut to the loop length.
Output render_music(std::istream& in) {
    Output out;
    out.peak = 0.85;
    double tempo = 120.0, steps_per_beat = 4.0;
    double delay_t = 0.0, delay_fb = 0.0;
    std::map<std::string, Voice> instruments;
    std::map<char, std::string> drums;
    std::map<std::string, Pattern> patterns;
    std::vector<std::string> song;
    std::string line;
    int lineno = 0;
    // At most one of these two is set, and it decides how the next line is read: as a voice
    // setting, as a lane, or as a top-level setting when both are null.
    Voice* cur_inst = nullptr;
    Pattern* cur_pat = nullptr;
    auto where = [&] { return "line " + std::to_string(lineno) + ": "; };
    while (std::getline(in, line)) {
        ++lineno;
        auto w = split(trim_comment(line));
        if (w.empty()) continue;
        if (cur_inst) {
            if (w[0] == "end") cur_inst = nullptr;
            else if (!voice_key(*cur_inst, w, lineno)) {
                throw ParseError{where() + "unknown instrument setting '" + w[0] + "'"};
            }
            continue;
        }
        if (cur_pat) {
            if (w[0] == "end") { cur_pat = nullptr; continue; }
            Lane lane;
            lane.name = w[0];
            // Instruments have to be defined above the patterns that use them. Drum letters are
            // looked up only during playback, so drum lines may come later in the file.
            if (lane.name != "drums" && !instruments.count(lane.name)) {
                throw ParseError{where() + "unknown instrument '" + lane.name + "'"};
            }
            for (std::size_t i = 1; i < w.size(); ++i) {
                if (w[i] != "|") lane.steps.push_back(w[i]);
            }
            cur_pat->length = std::max(cur_pat->length, lane.steps.size());
            cur_pat->lanes.push_back(std::move(lane));
            continue;
        }
        if (w[0] == "tempo") tempo = std::clamp(num(w, 1, lineno), 20.0, 400.0);
        else if (w[0] == "steps") steps_per_beat = std::clamp(num(w, 1, lineno), 1.0, 16.0);
        else if (w[0] == "peak") out.peak = std::clamp(num(w, 1, lineno), 0.05, 0.99);
        else if (w[0] == "delay") { delay_t = num(w, 1, lineno); delay_fb = num(w, 2, lineno); }
        else if (w[0] == "instrument" && w.size() > 1) cur_inst = &instruments[w[1]];
        else if (w[0] == "drum" && w.size() > 2 && w[1].size() == 1) {
            if (!instruments.count(w[2])) throw ParseError{where() + "unknown instrument '" + w[2] + "'"};
            drums[w[1][0]] = w[2];
        } else if (w[0] == "pattern" && w.size() > 1) {
            // Defining a pattern name again starts it afresh, whereas reopening an instrument
            // keeps its earlier settings.
            cur_pat = &patterns[w[1]];
            *cur_pat = Pattern{};
        } else if (w[0] == "song") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                if (!patterns.count(w[i])) throw ParseError{where() + "unknown pattern '" + w[i] + "'"};
                // Several song lines join into one order. Patterns must be defined before the line
                // that names them.
                song.push_back(w[i]);
            }
        } else {
            throw ParseError{where() + "unknown setting '" + w[0] + "'"};
        }
    }
    if (cur_inst || cur_pat) throw ParseError{"missing 'end' at end of file"};
    if (song.empty()) throw ParseError{"no song order given"};

    // Seconds per step: 140 beats per minute with 4 steps a beat gives 60 / 140 / 4, about 0.107
    // s.
    const double step = 60.0 / tempo / steps_per_beat;
    std::vector<double> dry, wet;
    Noise noise;
    double t0 = 0.0;
    auto play = [&](const Voice& v, double f, double len, double at) {
        const auto pos = static_cast<std::size_t>(at * kRate);
        // Each note gets a buffer of its own because it goes to two places at different levels:
        // dry in full, wet scaled by the instrument's echo amount.
        std::vector<double> note;
        render_voice(v, f, len, note, 0, noise);
        if (dry.size() < pos + note.size()) dry.resize(pos + note.size(), 0.0);
        if (wet.size() < pos + note.size()) wet.resize(pos + note.size(), 0.0);
        for (std::size_t i = 0; i < note.size(); ++i) {
            dry[pos + i] += note[i];
            wet[pos + i] += note[i] * v.echo;
        }
    };
    for (const auto& name : song) {
        const Pattern& p = patterns[name];
        for (const auto& lane : p.lanes) {
            for (std::size_t i = 0; i < lane.steps.size(); ++i) {
                const std::string& tok = lane.steps[i];
                // Holds were already counted by the note they follow, so they start nothing here.
                // A '-' with no note before it is therefore silent.
                if (tok == "." || tok == "-") continue;
                const double at = t0 + static_cast<double>(i) * step;
                if (lane.name == "drums") {
                    // Letters in one token sound together, so "kh" plays both k and h on the same
                    // step. Drums use their instrument's own freq and length and take no notice of
                    // '-'.
                    for (char c : tok) {
                        auto it = drums.find(c);
                        if (it == drums.end()) {
                            throw ParseError{"pattern " + name + ": unknown drum '" + std::string(1, c) + "'"};
                        }
                        const Voice& v = instruments[it->second];
                        play(v, v.freq, v.length, at);
                    }
                    continue;
                }
                // Counts the note's own step plus the '-' tokens right after it: "C5 - - ." gives
                // 3.
                std::size_t held = 1;
                while (i + held < lane.steps.size() && lane.steps[i + held] == "-") ++held;
                const Voice& v = instruments[lane.name];
                std::stringstream chord(tok);
                std::string part;
                while (std::getline(chord, part, '+')) {
                    auto f = note_freq(part);
                    if (!f) throw ParseError{"pattern " + name + ": bad note '" + part + "'"};
                    // The release begins 4 ms before the next step, which separates repeated
                    // notes. Three steps of 0.107 s give about 0.317 s. The length stays positive,
                    // since the shortest step, at tempo 400 and 16 steps a beat, is 9.4 ms.
                    play(v, *f, static_cast<double>(held) * step - 0.004, at);
                }
            }
        }
        t0 += static_cast<double>(p.length) * step;
    }
    const auto loop_len = static_cast<std::size_t>(t0 * kRate);
    apply_delay(wet, delay_t, delay_fb, 1.0);
    // apply_delay may have lengthened wet, so dry has to grow to match before the sum.
    dry.resize(std::max(dry.size(), wet.size()), 0.0);
    for (std::size_t i = 0; i < wet.size(); ++i) dry[i] += wet[i];
    // fold what rings past the loop point back onto the start
    for (std::size_t i = loop_len; i < dry.size(); ++i) dry[i % loop_len] += dry[i];
    // Cut only after the folding, which still reads the tail. A tail longer than the whole loop
    // wraps round more than once through the modulo.
    dry.resize(loop_len);
    out.samples = std::move(dry);
    return out;
}

bool write_wav(const std::string& path, const std::vector<double>& samples, double peak) {
    double maxv = 0.0;
    for (double s : samples) maxv = std::max(maxv, std::abs(s));
    // Guards the division below. It comes before the file is opened, so an existing output file is
    // left as it was.
    if (maxv <= 1e-9) {
        std::cerr << "flarnwick_sfx: output is silent\n";
        return false;
    }
    const double gain = peak / maxv;
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double s = std::clamp(samples[i] * gain, -1.0, 1.0);
        // Scaling by 32767 rather than 32768 keeps +1.0 within the range of a 16-bit sample.
        pcm[i] = static_cast<std::int16_t>(std::lround(s * 32767.0));
    }
    std::ofstream f(path, std::ios::binary);
    if (!f) {
        std::cerr << "flarnwick_sfx: cannot write " << path << "\n";
        return false;
    }
    // WAV fields are little-endian; writing them byte by byte gives the same file whatever the
    // byte order of the machine.
    auto u32 = [&](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
        f.write(b, 4);
    };
    auto u16 = [&](std::uint16_t v) {
        const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
        f.write(b, 2);
    };
    const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    u32(36 + data_bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(44100);  // sample rate
    // Bytes per second, at 2 bytes for each mono sample; the next field is the size of one such
    // frame.
    u32(44100 * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(data_bytes);
    for (std::int16_t s : pcm) u16(static_cast<std::uint16_t>(s));
    return static_cast<bool>(f);
}

}  // namespace

// Exit status is 0 on success, 2 for a wrong argument count and 1 for a file, parse or
// silent-output failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: flarnwick_sfx INPUT.(sfx|mus) OUTPUT.wav\n";
        return 2;
    }
    const std::string in_path = argv[1];
    std::ifstream in(in_path);
    if (!in) {
        std::cerr << "flarnwick_sfx: cannot read " << in_path << "\n";
        return 1;
    }
    try {
        // The suffix test is case-sensitive, and any other name is parsed as a sound effect.
        const bool music = in_path.size() > 4 && in_path.substr(in_path.size() - 4) == ".mus";
        Output out = music ? render_music(in) : render_sfx(in);
        return write_wav(argv[2], out.samples, out.peak) ? 0 : 1;
    } catch (const ParseError& e) {
        std::cerr << in_path << ": " << e.message << "\n";
        return 1;
    }
}

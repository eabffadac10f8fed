// Synthesises the game's sound effects: wood and ivory on a powdered board,
// made from decaying inharmonic partials and short noise transients.
// Deterministic: the same build writes byte-identical files.
//
//   gen_sounds OUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace carrom {
namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

// splitmix64: portable, unlike the standard distributions.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  // The state moves on by a fixed odd step and wraps modulo 2^64, so any seed works, zero
  // included. The remaining lines only scramble the returned copy.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result can
  // be 0 but never 1.
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double White() { return Uniform() * 2.0 - 1.0; }

 private:
  uint64_t state_;
};

// Every sound starts from such a buffer and is mixed into it by addition. Its length is a hard
// limit, since the Add functions drop whatever would run past the end.
Buffer Silence(double seconds) { return Buffer(static_cast<size_t>(seconds * kRate), 0.0); }

// amp is relative to the other modes of the same body; AddModes() multiplies it by the gain of the
// strike.
struct Partial {
  double freq;
  double amp;
  double decay;  // seconds to fall to 1/e
};

// A struck body: each mode rings and decays on its own. A few milliseconds
// of attack keep it from clicking digitally.
void AddModes(Buffer& b, double at, const std::vector<Partial>& modes, double gain, Noise& n) {
  // at must not be negative, because it becomes an unsigned index. A start beyond the buffer adds
  // nothing.
  const size_t start = static_cast<size_t>(at * kRate);
  for (const Partial& p : modes) {
    // A random phase per mode makes repeated strikes differ. It also uses one draw per mode, so
    // adding a mode changes all later randomness in the same sound.
    const double phase = n.Range(0, 2 * kPi);
    // After seven decay times a mode is down to e^-7, about 0.001, and can stop. A decay of 0.012
    // s gives 0.084 s or 3704 samples; long bell modes are capped at 4 s.
    const size_t len = static_cast<size_t>(std::min(p.decay * 7.0, 4.0) * kRate);
    for (size_t i = 0; i < len && start + i < b.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // Ramps up over 0.6 ms, about 26 samples, because a random phase can start the sine far from
      // zero.
      const double attack = std::min(1.0, t / 0.0006);
      b[start + i] += gain * p.amp * attack * std::exp(-t / p.decay) * std::sin(2 * kPi * p.freq * t + phase);
    }
  }
}

// State-variable band-pass over white noise, exponentially enveloped: the
// contact transient of a hit, or the hiss of powder.
void AddNoiseBurst(Buffer& b, double at, double seconds, double centre, double q, double decay, double gain,
                   Noise& n) {
  const size_t start = static_cast<size_t>(at * kRate);
  const size_t len = static_cast<size_t>(seconds * kRate);
  // Capping centre at kRate / 6 = 7350 Hz keeps fc at or below 2 * sin(pi / 6) = 1. This form of
  // filter turns unstable when the coefficient grows large, and a low q narrows the margin.
  const double fc = 2.0 * std::sin(kPi * std::min(centre, kRate / 6.0) / kRate);
  double low = 0, band = 0;
  for (size_t i = 0; i < len && start + i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // One draw per sample written, so a change in burst length, or in a buffer that cuts the burst
    // short, alters the random values that follow.
    const double x = n.White();
    // The order of updates is part of the filter: low uses the band value of the previous sample,
    // high uses the new low, and band then uses the new high.
    low += fc * band;
    const double high = x - low - band / q;
    band += fc * high;
    const double attack = std::min(1.0, t / 0.0004);
    b[start + i] += gain * attack * std::exp(-t / decay) * band;
  }
}

// The weights 1 - a and a add up to 1, so very low frequencies keep their level. The state starts
// at zero, which suits one-shots; loops go through LoopFilterLow() instead.
void OnePoleLow(Buffer& b, double cutoff) {
  const double a = std::exp(-2 * kPi * cutoff / kRate);
  double y = 0;
  for (double& x : b) x = y = (1 - a) * x + a * y;
}

// Runs a filter over a loop twice so its state wraps round: the end joins
// the start without a seam.
void LoopFilterLow(Buffer& b, double cutoff) {
  const double a = std::exp(-2 * kPi * cutoff / kRate);
  double y = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (double& x : b) {
      y = (1 - a) * x + a * y;
      // The first pass only warms up y and leaves the input untouched. The second then starts from
      // the state at the loop's end, as if the loop had already been playing.
      if (pass == 1) x = y;
    }
}

// The same band-pass as in AddNoiseBurst(), run twice as in LoopFilterLow() so that the output
// wraps round. centre is not capped here, so callers must keep it well below the sample rate; they
// pass 420 and 1900 Hz.
void LoopBand(Buffer& b, double centre, double q) {
  const double fc = 2.0 * std::sin(kPi * centre / kRate);
  double low = 0, band = 0;
  Buffer in = b;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < in.size(); ++i) {
      low += fc * band;
      const double high = in[i] - low - band / q;
      band += fc * high;
      if (pass == 1) b[i] = band;
    }
}

// Sets the final loudness: the largest absolute sample becomes exactly peak. Gains inside a sound
// therefore matter only relative to each other and may add up to more than 1.
void Normalize(Buffer& b, double peak) {
  double m = 0;
  for (double x : b) m = std::max(m, std::fabs(x));
  // A silent or empty buffer has nothing to scale and would divide by zero.
  if (m <= 0) return;
  for (double& x : b) x *= peak / m;
}

// i counts back from the end, so the last sample is multiplied by 0 and the earliest faded one by
// (len - 1) / len. An empty buffer gives len 0 and no division.
void FadeOut(Buffer& b, double seconds) {
  const size_t len = std::min(b.size(), static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < len; ++i) b[b.size() - 1 - i] *= static_cast<double>(i) / len;
}

// Trims the silent tail so one-shots end when they fall quiet.
void TrimTail(Buffer& b, double threshold) {
  size_t end = b.size();
  while (end > 0 && std::fabs(b[end - 1]) < threshold) --end;
  // Keeps 441 samples, 10 ms, after the last one at or above the threshold. That matches the fade
  // main() applies next, which then falls on the quiet tail. The min stops resize from lengthening
  // a buffer that is still loud at its end.
  b.resize(std::min(b.size(), end + kRate / 100));
}

// Writes a 44-byte header followed by mono 16-bit samples. ReadWav() in the asset test reads these
// fields at fixed offsets, so a change of layout has to be made in both.
bool WriteWav(const std::string& path, const Buffer& b) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  // Bytes go out lowest first by shifting, so the file does not depend on the byte order of the
  // machine.
  auto u32 = [&](uint32_t v) {
    const unsigned char c[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(c, 1, 4, fp);
  };
  auto u16 = [&](uint16_t v) {
    const unsigned char c[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(c, 1, 2, fp);
  };
  const uint32_t data = static_cast<uint32_t>(b.size() * 2);
  std::fwrite("RIFF", 1, 4, fp);
  // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 plus the data.
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, fp);
  // The format block is 16 bytes long: PCM, one channel, the sample rate, 88200 bytes per second,
  // 2 bytes per frame and 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, fp);
  u32(data);
  for (double x : b) {
    // Values outside -1 to 1 would overflow 16 bits and flip sign, so they are clamped first.
    // Scaling by 32767 makes both extremes fit.
    const double c = std::clamp(x, -1.0, 1.0);
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0))));
  }
  // fclose writes out what is still buffered, so an error at that point is reported as false.
  return std::fclose(fp) == 0;
}

// --- the sounds -------------------------------------------------------------

// Two hard discs meeting: a bright, very short ring over a sharp tick.
void PieceClick(Buffer& b, double at, double pitch, double gain, Noise& n) {
  // pitch scales the frequencies but not the decays, so a higher click is brighter without being
  // shorter.
  AddModes(b, at,
           {{2150 * pitch, 1.0, 0.012}, {3420 * pitch, 0.7, 0.008}, {5310 * pitch, 0.45, 0.005},
            {7730 * pitch, 0.25, 0.003}, {1230 * pitch, 0.35, 0.02}},
           gain, n);
  AddNoiseBurst(b, at, 0.02, 4200 * pitch, 1.2, 0.0018, gain * 1.6, n);
}

// A disc hitting the padded wooden frame: hollow and lower.
void CushionKnock(Buffer& b, double at, double pitch, double gain, Noise& n) {
  AddModes(b, at,
           {{165 * pitch, 1.0, 0.06}, {395 * pitch, 0.7, 0.04}, {712 * pitch, 0.45, 0.025},
            {1180 * pitch, 0.3, 0.014}, {1960 * pitch, 0.25, 0.007}},
           gain, n);
  AddNoiseBurst(b, at, 0.05, 900 * pitch, 0.9, 0.008, gain * 2.2, n);
  // This contact tick stays at 3800 Hz whatever the pitch; only the body of the knock is retuned.
  AddNoiseBurst(b, at, 0.01, 3800, 1.5, 0.0012, gain * 0.8, n);
}

void Marimba(Buffer& b, double at, double freq, double gain, Noise& n) {
  // Higher bars ring for less time: 0.55 s at 440 Hz, half of that at 1760 Hz. The upper modes
  // take fixed fractions of it.
  const double d = 0.55 * std::sqrt(440.0 / freq);
  AddModes(b, at, {{freq, 1.0, d}, {freq * 3.93, 0.3, d * 0.22}, {freq * 9.17, 0.1, d * 0.07}}, gain, n);
  AddNoiseBurst(b, at, 0.02, freq * 2.5, 1.0, 0.002, gain * 0.6, n);
}

// The mode at half the frequency has the longest decay, 1.2 s, so a low hum outlasts the strike.
// Bells usually still ring when their buffer ends and rely on the fade in main().
void Bell(Buffer& b, double at, double freq, double gain, Noise& n) {
  AddModes(b, at,
           {{freq, 1.0, 0.9}, {freq * 2.756, 0.5, 0.45}, {freq * 5.404, 0.3, 0.22}, {freq * 8.933, 0.18, 0.1},
            {freq * 0.5, 0.2, 1.2}},
           gain, n);
}

// A coin: thin metal, long bright inharmonic ring.
void Clink(Buffer& b, double at, double pitch, double gain, Noise& n) {
  AddModes(b, at,
           {{2630 * pitch, 0.8, 0.09}, {4170 * pitch, 1.0, 0.07}, {6390 * pitch, 0.6, 0.05}, {8820 * pitch, 0.35, 0.03}},
           gain, n);
  AddNoiseBurst(b, at, 0.01, 7000, 1.4, 0.001, gain * 0.9, n);
}

// Note 69 is 440 Hz and 12 steps make an octave, so 57 gives 220 Hz and 81 gives 880 Hz.
double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// name becomes the file name and peak the level handed to Normalize(). make must take its
// randomness only from the Noise it is given, or the output stops being repeatable.
struct Sound {
  const char* name;
  double peak;
  std::function<Buffer(Noise&)> make;
};

Buffer Click(Noise& n, double pitch) {
  Buffer b = Silence(0.12);
  PieceClick(b, 0.002, pitch, 1.0, n);
  return b;
}

Buffer Knock(Noise& n, double pitch) {
  Buffer b = Silence(0.3);
  CushionKnock(b, 0.002, pitch, 1.0, n);
  return b;
}

// Into the pocket: a thump on the net, then the man settling with small rattles.
Buffer PocketDrop(Noise& n, double pitch, int rattles) {
  // Even six rattles at the widest spacing start before 0.48 s, which leaves them room to ring
  // within 0.7 s.
  Buffer b = Silence(0.7);
  AddModes(b, 0.002, {{95 * pitch, 1.0, 0.07}, {230 * pitch, 0.6, 0.04}, {520 * pitch, 0.35, 0.02}}, 1.0, n);
  AddNoiseBurst(b, 0.002, 0.15, 500, 0.7, 0.03, 2.0, n);
  double t = 0.06;
  double g = 0.35;
  for (int i = 0; i < rattles; ++i) {
    PieceClick(b, t, pitch * n.Range(0.7, 0.85), g, n);
    // The gaps shrink by 8 percent of the first per step, like something coming to rest. The
    // factor turns negative from i = 13, so rattles must stay below that; the callers use at most
    // 6.
    t += n.Range(0.03, 0.07) * (1.0 - i * 0.08);
    g *= 0.62;
  }
  // Filtering comes last so that the thump and the rattles are dulled together.
  OnePoleLow(b, 5000);
  return b;
}

// Rolling on powder: soft band-limited rumble with a gentle sway, seamless.
Buffer Rolling(Noise& n, double seconds, double centre, double q, double sway) {
  Buffer b = Silence(seconds);
  for (double& x : b) x = n.White();
  LoopBand(b, centre, q);
  // A second, darker copy of the same noise adds weight below the main band. Both filters wrap
  // round, so their sum still joins at the ends.
  Buffer lo = b;
  LoopFilterLow(lo, centre * 0.5);
  const size_t len = b.size();
  for (size_t i = 0; i < len; ++i) {
    const double ph = 2 * kPi * static_cast<double>(i) / len;  // whole cycles per loop
    // The swell runs 3 and 7 whole cycles per loop and so has the same value at both ends. It
    // stays within 1 - sway and 1 + sway; a sway of 0.25 gives 0.75 to 1.25.
    const double env = 1.0 + sway * (0.6 * std::sin(3 * ph) + 0.4 * std::sin(7 * ph + 1.3));
    b[i] = (0.7 * b[i] + 0.6 * lo[i]) * env;
  }
  return b;
}

// The flick: the fingernail tick, the striker's own ring, the start of its slide.
Buffer Shot(Noise& n, double strength) {
  Buffer b = Silence(0.45);
  // Strength mainly shifts the balance, because Normalize() sets the overall level later. From 0.2
  // to 1.0 the tick's gain goes from 0.76 to 1.4, the low thump's from 0.37 to 0.85, and the hiss
  // decay from 0.106 to 0.17 s.
  AddNoiseBurst(b, 0.0, 0.03, 5200, 1.5, 0.0016 + 0.0012 * strength, 0.6 + 0.8 * strength, n);
  AddModes(b, 0.003, {{1750, 0.6, 0.01}, {2890, 0.5, 0.007}, {4400, 0.3, 0.004}}, 0.4 + 0.5 * strength, n);
  AddModes(b, 0.004, {{140, 1.0, 0.05}, {320, 0.5, 0.03}}, 0.25 + 0.6 * strength, n);
  AddNoiseBurst(b, 0.01, 0.4, 1500, 0.6, 0.09 + 0.08 * strength, 0.12 + 0.12 * strength, n);
  return b;
}

Buffer Place(Noise& n, double pitch) {
  Buffer b = Silence(0.2);
  AddModes(b, 0.002, {{260 * pitch, 1.0, 0.03}, {610 * pitch, 0.6, 0.02}, {1450 * pitch, 0.35, 0.008}}, 1.0, n);
  AddNoiseBurst(b, 0.002, 0.08, 1800 * pitch, 0.8, 0.012, 1.2, n);
  // A quieter hiss follows 28 ms after the contact and ends at 0.15 s, inside the buffer.
  AddNoiseBurst(b, 0.03, 0.12, 2200, 0.6, 0.03, 0.25, n);
  return b;
}

// The striker scattering the packed men: a dense spray of clicks, then knocks.
Buffer Break(Noise& n, int hits, double spread) {
  Buffer b = Silence(1.0);
  CushionKnock(b, 0.0, 1.3, 0.5, n);
  PieceClick(b, 0.004, 1.0, 1.2, n);
  for (int i = 0; i < hits; ++i) {
    // The power crowds the hits towards the start: a draw of 0.5 becomes about 0.31, so with a
    // spread of 0.22 that hit lands near 0.078 s.
    const double t = 0.01 + spread * std::pow(n.Uniform(), 1.7);
    // Later hits are weaker. t can exceed spread by up to 0.01 s, and the floor of 0.15 keeps the
    // gain from going negative there.
    const double g = std::max(0.15, 1.0 - t / spread) * n.Range(0.3, 0.9);
    PieceClick(b, t, n.Range(0.85, 1.2), g, n);
  }
  for (int i = 0; i < 3; ++i) CushionKnock(b, n.Range(0.18, 0.6), n.Range(0.9, 1.15), n.Range(0.2, 0.4), n);
  return b;
}

// Each pair is a start time in seconds and a note number; equal times form a chord. The bell
// doubles each note an octave higher, and a bellGain of 0 skips it along with its random draws.
Buffer Melody(Noise& n, const std::vector<std::pair<double, double>>& notes, double seconds, double bellGain) {
  Buffer b = Silence(seconds);
  for (const auto& [t, note] : notes) {
    Marimba(b, t, Midi(note), 1.0, n);
    if (bellGain > 0) Bell(b, t, Midi(note + 12), bellGain, n);
  }
  return b;
}

Buffer Foul(Noise& n) {
  Buffer b = Silence(0.9);
  // two low wooden bonks falling a tritone, with a dull knock under each
  for (const auto& [t, note] : std::vector<std::pair<double, double>>{{0.0, 55}, {0.16, 49}}) {
    // The notes come to about 196 Hz and then 139 Hz.
    Marimba(b, t, Midi(note), 1.0, n);
    CushionKnock(b, t, 0.8, 0.5, n);
  }
  return b;
}

Buffer CoinsIn(Noise& n) {
  Buffer b = Silence(1.4);
  double t = 0.0;
  for (int i = 0; i < 16; ++i) {
    // The last four coins drop to 0.6 of their gain so the shower thins out. The sixteenth starts
    // between 0.45 and 1.05 s, leaving time to ring.
    Clink(b, t, n.Range(0.9, 1.15), n.Range(0.5, 1.0) * (i < 12 ? 1.0 : 0.6), n);
    t += n.Range(0.03, 0.07);
  }
  return b;
}

Buffer CoinsOut(Noise& n) {
  Buffer b = Silence(0.8);
  // Each coin is lower and softer than the one before: pitch runs from 1.05 to 0.87 and gain from
  // 1.0 to 0.55. The knock at 0.26 s closes the run.
  for (int i = 0; i < 4; ++i) Clink(b, 0.055 * i, 1.05 - 0.06 * i, 1.0 - 0.15 * i, n);
  CushionKnock(b, 0.26, 1.6, 0.6, n);
  return b;
}

// The background tune: eight bars of marimba over a soft bass, I-vi-IV-V in C at 100 beats a
// minute, with a bell now and then. Rendered with room for the last notes to ring, which is
// then folded onto the start, so the loop has no seam.
Buffer Music(Noise& n) {
  constexpr double kBeat = 0.6;
  constexpr int kBars = 8;
  const double length = kBars * 4 * kBeat;
  Buffer b = Silence(length + 4.0);
  const double roots[4] = {48, 45, 41, 43};  // C, A, F, G
  // Each bar's melody: beat offset and note, on the pentatonic scale over the chord.
  const std::vector<std::pair<double, double>> tunes[4] = {
      {{0, 72}, {1, 76}, {1.5, 74}, {2, 72}, {3, 67}},
      {{0, 69}, {1, 72}, {2, 76}, {2.5, 74}, {3, 72}},
      {{0, 69}, {0.5, 72}, {1, 77}, {2, 76}, {3, 72}},
      {{0, 71}, {1, 74}, {2, 79}, {3, 74}, {3.5, 71}},
  };
  for (int bar = 0; bar < kBars; ++bar) {
    const double at = bar * 4 * kBeat;
    const int chord = bar % 4;
    const double root = roots[chord];
    Marimba(b, at, Midi(root - 12), 0.55, n);
    Marimba(b, at + 2 * kBeat, Midi(root - 5), 0.4, n);
    for (int beat = 1; beat < 4; beat += 2) {
      Marimba(b, at + beat * kBeat, Midi(root + 4 - (chord == 1 ? 1 : 0)), 0.16, n);
      Marimba(b, at + beat * kBeat, Midi(root + 7), 0.14, n);
    }
    // The second half answers the first an octave lower in its last bar.
    const double lift = bar == kBars - 1 ? -12 : 0;
    for (const auto& [beat, note] : tunes[chord]) Marimba(b, at + beat * kBeat, Midi(note + lift), 0.5 * n.Range(0.85, 1.0), n);
    if (bar % 4 == 0) Bell(b, at, Midi(84), 0.08, n);
  }
  const size_t loop = static_cast<size_t>(length * kRate);
  for (size_t i = loop; i < b.size(); ++i) b[i - loop] += b[i];
  b.resize(loop);
  return b;
}

// Searching: a soft two-block tick over a slow swell; two seconds, seamless.
Buffer Finding(Noise& n) {
  Buffer b = Silence(2.0);
  // Even half-second spacing carries on across the loop point. The last tick has finished by about
  // 1.71 s, so no ringing is cut off at the end.
  const double ticks[] = {0.0, 0.5, 1.0, 1.5};
  for (int i = 0; i < 4; ++i) {
    AddModes(b, ticks[i] + 0.002,
             {{i % 2 ? 1180.0 : 880.0, 1.0, 0.03}, {i % 2 ? 3020.0 : 2250.0, 0.35, 0.012}}, 0.8, n);
    AddNoiseBurst(b, ticks[i] + 0.002, 0.02, 3000, 1.2, 0.002, 0.4, n);
  }
  const size_t len = b.size();
  for (size_t i = 0; i < len; ++i) {
    const double ph = 2 * kPi * static_cast<double>(i) / len;
    // Over 2 s, 220 Hz makes 440 cycles and 330 Hz makes 660. If the length or a frequency
    // changes, their product must remain a whole number.
    const double t = static_cast<double>(i) / kRate;
    // pad frequencies hold whole cycles across the loop so it joins cleanly
    b[i] += 0.08 * (0.5 - 0.5 * std::cos(2 * ph)) * (std::sin(2 * kPi * 220 * t) + 0.5 * std::sin(2 * kPi * 330 * t));
  }
  return b;
}

Buffer Found(Noise& n) {
  Buffer b = Melody(n, {{0.0, 72}, {0.1, 79}}, 1.4, 0.35);
  // This note is one octave above the second melody note and arrives 0.1 s after it.
  Bell(b, 0.2, Midi(91), 0.3, n);
  return b;
}

Buffer Button(Noise& n) {
  Buffer b = Silence(0.08);
  AddModes(b, 0.001, {{1650, 1.0, 0.01}, {2980, 0.5, 0.005}, {4700, 0.25, 0.003}}, 1.0, n);
  AddNoiseBurst(b, 0.001, 0.01, 3500, 1.2, 0.0012, 0.8, n);
  return b;
}

std::vector<Sound> AllSounds() {
  return {
      {"piece_hit_1", 0.85, [](Noise& n) { return Click(n, 1.0); }},
      {"piece_hit_2", 0.85, [](Noise& n) { return Click(n, 0.92); }},
      {"piece_hit_3", 0.85, [](Noise& n) { return Click(n, 1.09); }},
      {"piece_hit_4", 0.7, [](Noise& n) { return Click(n, 0.84); }},
      {"cushion_knock_1", 0.85, [](Noise& n) { return Knock(n, 1.0); }},
      {"cushion_knock_2", 0.85, [](Noise& n) { return Knock(n, 0.88); }},
      {"cushion_knock_3", 0.75, [](Noise& n) { return Knock(n, 1.14); }},
      {"pocket_drop_1", 0.85, [](Noise& n) { return PocketDrop(n, 1.0, 5); }},
      {"pocket_drop_2", 0.85, [](Noise& n) { return PocketDrop(n, 0.9, 4); }},
      {"pocket_drop_3", 0.85, [](Noise& n) { return PocketDrop(n, 1.1, 6); }},
      {"rolling_loop", 0.5, [](Noise& n) { return Rolling(n, 2.0, 420, 0.9, 0.25); }},
      {"striker_shot_soft", 0.7, [](Noise& n) { return Shot(n, 0.2); }},
      {"striker_shot_hard", 0.9, [](Noise& n) { return Shot(n, 1.0); }},
      {"striker_place_1", 0.7, [](Noise& n) { return Place(n, 1.0); }},
      {"striker_place_2", 0.7, [](Noise& n) { return Place(n, 0.9); }},
      {"striker_slide_loop", 0.45, [](Noise& n) { return Rolling(n, 1.0, 1900, 0.7, 0.15); }},
      {"break_shot_1", 0.9, [](Noise& n) { return Break(n, 18, 0.22); }},
      {"break_shot_2", 0.9, [](Noise& n) { return Break(n, 24, 0.3); }},
      {"foul", 0.85, [](Noise& n) { return Foul(n); }},
      {"queen_covered", 0.85, [](Noise& n) { return Melody(n, {{0.0, 67}, {0.09, 71}, {0.18, 74}, {0.27, 79}}, 1.6, 0.4); }},
      {"queen_returned", 0.85, [](Noise& n) { return Melody(n, {{0.0, 70}, {0.14, 67}, {0.28, 63}}, 1.3, 0.0); }},
      {"only_queen", 0.8, [](Noise& n) {
         Buffer b = Silence(1.6);
         Bell(b, 0.0, Midi(76), 1.0, n);
         Marimba(b, 0.0, Midi(64), 0.6, n);
         return b;
       }},
      {"coins_in", 0.8, [](Noise& n) { return CoinsIn(n); }},
      {"coins_out", 0.8, [](Noise& n) { return CoinsOut(n); }},
      {"finding_players_loop", 0.6, [](Noise& n) { return Finding(n); }},
      {"found_player", 0.85, [](Noise& n) { return Found(n); }},
      {"button_click", 0.6, [](Noise& n) { return Button(n); }},
      {"win_jingle", 0.9, [](Noise& n) {
         Buffer b = Melody(n, {{0.0, 60}, {0.13, 64}, {0.26, 67}, {0.39, 72}, {0.62, 71}, {0.75, 72},
                               {0.95, 76}, {0.95, 72}, {0.95, 67}},
                           2.6, 0.25);
         for (int i = 0; i < 6; ++i) Bell(b, 1.0 + 0.07 * i, Midi(84 + (i % 3) * 3), 0.18, n);
         return b;
       }},
      {"loss_jingle", 0.85, [](Noise& n) {
         return Melody(n, {{0.0, 67}, {0.22, 66}, {0.44, 65}, {0.72, 60}, {0.72, 63}, {0.72, 55}}, 2.2, 0.0);
       }},
      {"music_loop", 0.7, [](Noise& n) { return Music(n); }},
  };
}

// Only a name that ends in _loop counts, and the suffix alone does not. This decides whether
// main() leaves the clip's end untouched.
bool IsLoop(const std::string& name) { return name.size() > 5 && name.compare(name.size() - 5, 5, "_loop") == 0; }

}  // namespace
}  // namespace carrom

// Exits with 2 for wrong usage and 1 when a file cannot be written. OUT_DIR must already exist,
// because fopen creates no directories.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  uint64_t seed = 0x6361726f6dull;  // every sound has its own stream, so adding one reshuffles none
  for (const carrom::Sound& s : carrom::AllSounds()) {
    carrom::Noise n(seed++);
    carrom::Buffer b = s.make(n);
    // Normalising comes before trimming because the trim threshold is an absolute level and means
    // something only once the peak is fixed.
    carrom::Normalize(b, s.peak);
    // Cutting or fading the end of a loop would break the join with its start.
    if (!carrom::IsLoop(s.name)) {
      carrom::TrimTail(b, 0.0015);
      carrom::FadeOut(b, 0.01);
    }
    const std::string path = dir + "/" + s.name + ".wav";
    // Stops at the first failure; files written before it stay in place.
    if (!carrom::WriteWav(path, b)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

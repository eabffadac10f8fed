/*
 * Writes small WAV files to a temporary folder, points the asset roots at it and plays them
 * through an OpenAL backend in real time. The tests check clip lengths, then follow one voice
 * through playing, looping, stopping and reuse, polling with a time limit where a sound must end
 * by itself.
 */
#include "platform/sdl/openal_audio_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/log.h"

namespace carrom {
namespace {

namespace fs = std::filesystem;

// A PCM WAV of `seconds` of a quiet tone.
void WriteWav(const fs::path& p, int rate, int channels, int bits, double seconds) {
  // A fraction of a frame is cut off: 11025 * 0.5 gives 5512 frames, which is 11024 bytes in 8-bit
  // stereo. The lost half frame is far below the 1e-3 s tolerance of the length checks.
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  const uint32_t bytes = frames * static_cast<uint32_t>(channels * bits / 8);
  std::ofstream o(p, std::ios::binary);
  auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
  o.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36.
  u32(36 + bytes);
  o.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * bits / 8));
  u16(static_cast<uint16_t>(channels * bits / 8));
  u16(static_cast<uint16_t>(bits));
  o.write("data", 4);
  u32(bytes);
  // 8-bit WAV samples are unsigned with silence at 128, while 16-bit ones are signed around 0.
  for (uint32_t i = 0; i < bytes; ++i) o.put(static_cast<char>(bits == 8 ? 128 + (i % 16) : (i % 7)));
}

// OpenAL Soft's null output: sources play and end in real time with no sound card.
class OpenAlTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("carrom-sounds-" + std::to_string(::getpid()));
  std::unique_ptr<AudioBackend> backend;
  OpenAlAudioBackend* al = nullptr;
  void SetUp() override {
    fs::create_directories(dir);
    WriteWav(dir / "tick.wav", 8000, 1, 16, 0.15);
    WriteWav(dir / "wide.wav", 11025, 2, 8, 0.5);
    Assets::SetRoots(dir.string(), dir.string());
    // Must be set before Create, since OpenAL Soft reads it when choosing its output.
    setenv("ALSOFT_DRIVERS", "null", 1);
    backend = OpenAlAudioBackend::Create();
    // Null both when Create returned nothing and when it returned another kind of backend; either
    // way the test is skipped.
    al = dynamic_cast<OpenAlAudioBackend*>(backend.get());
    if (!al) GTEST_SKIP() << "OpenAL's null device is not available";
  }
  void TearDown() override {
    backend.reset();
    fs::remove_all(dir);
  }
  // Waits (at most 5 s) for a voice to stop.
  bool EndsWithin(int voice) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (backend->IsPlaying(voice)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(OpenAlTest, ClipLengthsFromTheirFiles) {
  EXPECT_NEAR(backend->ClipLength({"tick"}), 0.15, 1e-3);
  EXPECT_NEAR(backend->ClipLength({"wide"}), 0.5, 1e-3);  // 8-bit stereo, converted for AL
  LogCapture log;
  EXPECT_EQ(backend->ClipLength({"missing"}), 0);
  backend->ClipLength({"missing"});
  EXPECT_EQ(log.Lines().size(), 1u);  // warned once
}

TEST_F(OpenAlTest, PlaysEndsLoopsAndStops) {
  const int v = backend->CreateVoice();
  backend->Play(v, {"tick"}, 0.5f, 2.0f, false);
  EXPECT_TRUE(backend->IsPlaying(v));
  EXPECT_TRUE(EndsWithin(v));

  backend->Play(v, {"tick"}, 1, 1, true);
  // The clip lasts 0.15 s, so a voice that did not loop would have ended by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // well past one pass
  EXPECT_TRUE(backend->IsPlaying(v));
  backend->Stop(v);
  EXPECT_FALSE(backend->IsPlaying(v));

  // A clip that cannot be found leaves the voice silent.
  backend->Play(v, {"missing"}, 1, 1, false);
  EXPECT_FALSE(backend->IsPlaying(v));
  backend->DestroyVoice(v);
  EXPECT_FALSE(backend->IsPlaying(v));
  EXPECT_EQ(backend->CreateVoice(), v);  // the slot is reused
}

}  // namespace
}  // namespace carrom

#include "platform/audio.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace carrom {
namespace {

// A source on the silent backend plays for the clip's length (an unknown clip: a quarter of a
// second), at its pitch, and never while its entity is switched off.
class AudioTest : public ::testing::Test {
 protected:
  World world;
  SilentAudioBackend* backend = nullptr;
  AudioSource* source = nullptr;
  void SetUp() override {
    auto b = std::make_unique<SilentAudioBackend>();
    backend = b.get();
    world.SetAudioBackend(std::move(b));
    source = world.CreateEntity("s")->AddComponent<AudioSource>();
    source->clip = {"no_such_clip"};
  }
  // Wall seconds until the source falls silent, in 1/60 s frames (capped).
  double PlayingFor() {
    int frames = 0;
    while (source->isPlaying() && frames < 600) {
      world.Frame(1.0 / 60);
      ++frames;
    }
    return frames / 60.0;
  }
};

TEST_F(AudioTest, AClipPlaysForItsLengthOverItsPitch) {
  struct Case {
    float pitch;
    double seconds;
  };
  for (const Case& c : {Case{1, 0.25}, Case{2, 0.125}, Case{0.5, 0.5}}) {
    source->pitch = c.pitch;
    source->Play();
    ASSERT_TRUE(source->isPlaying()) << c.pitch;
    EXPECT_NEAR(PlayingFor(), c.seconds, 1.5 / 60) << c.pitch;
  }
}

TEST_F(AudioTest, NothingPlaysWhileSwitchedOffAndStopSilencesALoop) {
  source->loop = true;
  source->entity().SetActive(false);
  source->Play();  // ignored while off
  EXPECT_FALSE(source->isPlaying());
  source->entity().SetActive(true);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, AOneShotLeavesTheClipAndAnEmptyClipPlaysNothing) {
  source->PlayOneShot({"other_clip"});
  EXPECT_EQ(source->clip.name, "no_such_clip");
  EXPECT_EQ(backend->played, (std::vector<std::string>{"other_clip"}));
  source->Stop();
  source->clip = {};
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(backend->played.size(), 1u);
}

}  // namespace
}  // namespace carrom

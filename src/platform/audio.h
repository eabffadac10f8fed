// Sound sources and clips. The model is here; a backend plays it: OpenAL in the window build,
// a silent one headless that still tracks what is playing from the clip's length and pitch.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/entity.h"

namespace carrom {

// A clip is named by its file below assets/sounds without the extension, e.g. "puck_hit_1".
struct AudioClip {
  std::string name;
  bool operator==(const AudioClip&) const = default;
  explicit operator bool() const { return !name.empty(); }
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int CreateVoice() = 0;
  virtual void DestroyVoice(int voice) = 0;
  virtual void Play(int voice, const AudioClip& clip, float volume, float pitch, bool loop) = 0;
  virtual void SetParams(int voice, float volume, float pitch) = 0;
  virtual void Stop(int voice) = 0;
  virtual bool IsPlaying(int voice) const = 0;
  virtual float ClipLength(const AudioClip& clip) = 0;  // seconds at pitch 1; 0 if unknown
  // Called once per frame with the wall seconds that passed.
  virtual void Advance(double /*wallSeconds*/) {}
  // Every voice's loudness is multiplied by this (0 = sound off, 1 = as played).
  virtual void SetMasterVolume(float volume) { masterVolume_ = volume; }
  float masterVolume() const { return masterVolume_; }

 protected:
  float masterVolume_ = 1;
};

// Plays nothing; a voice counts as playing for the clip's length divided by its pitch.
class SilentAudioBackend : public AudioBackend {
 public:
  int CreateVoice() override;
  void DestroyVoice(int voice) override;
  void Play(int voice, const AudioClip& clip, float volume, float pitch, bool loop) override;
  void SetParams(int voice, float volume, float pitch) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;
  float ClipLength(const AudioClip& clip) override;  // read from the WAV header in the sounds folder
  void Advance(double wallSeconds) override;
  // What was started, oldest first (for tests): clip names.
  std::vector<std::string> played;  // every clip started, in order, while recordPlayed
  bool recordPlayed = true;

 private:
  struct Voice {
    bool used = false, playing = false, loop = false;
    double remaining = 0;
    float pitch = 1;
    std::string clip;
  };
  std::vector<Voice> voices_;
  std::map<std::string, float> clipLengths_;  // read once per clip, per backend
};

class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = false;
  void Play();
  void Stop();
  bool isPlaying() const;
  void PlayOneShot(const AudioClip& c);  // plays `c` without changing `clip`
  void SetVolume(float v);
  void SetPitch(float p);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  AudioBackend* Backend() const;
  int voice_ = -1;
};

// Folder of the generated sounds and of the sprites; settable for installs and tests.
namespace Assets {
const std::string& SoundsDir();
const std::string& SpritesDir();
// The sprites rasterised ahead of time; empty: none, every sprite is rasterised from its SVG.
const std::string& AtlasDir();
// Also forgets the atlas folder, which belongs to one set of sprites.
void SetRoots(const std::string& spritesDir, const std::string& soundsDir);
void SetAtlasDir(const std::string& dir);
}  // namespace Assets

}  // namespace carrom

// Sound through OpenAL Soft: a voice is an AL source, a clip an AL buffer loaded from the
// WAV file of the same name in the sounds folder.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace carrom {

class OpenAlAudioBackend : public AudioBackend {
 public:
  // OpenAL on the default device; the silent backend (with one warning) when none opens.
  static std::unique_ptr<AudioBackend> Create();
  ~OpenAlAudioBackend() override;

  int CreateVoice() override;
  void DestroyVoice(int voice) override;
  void Play(int voice, const AudioClip& clip, float volume, float pitch, bool loop) override;
  void SetParams(int voice, float volume, float pitch) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;
  float ClipLength(const AudioClip& clip) override;
  void SetMasterVolume(float volume) override;  // the listener's gain

 private:
  struct Device;
  explicit OpenAlAudioBackend(std::unique_ptr<Device> d);
  struct Clip {
    unsigned buffer = 0;
    float seconds = 0;
  };
  const Clip* Load(const std::string& name);
  std::unique_ptr<Device> device_;
  std::map<std::string, Clip> clips_;
  std::set<std::string> failed_;
  std::vector<unsigned> sources_;  // by voice; 0 = free
};

}  // namespace carrom

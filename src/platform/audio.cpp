/*
 * Keeps the asset folders, a backend that makes no sound but tracks how long each voice would
 * play, and the component that plays clips through the world's backend. An AudioSource takes a
 * voice number when first needed, passes it with each call and gives it back on destruction; -1
 * means it holds none. In the silent backend Play works out the seconds left, and Advance counts
 * them down until the voice stops.
 */
#include "platform/audio.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/world.h"
#ifdef CARROM_OGG_SOUNDS
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#endif

namespace carrom {

namespace Assets {
namespace {
// The folders are function-local statics, so they are constructed on first use, even by code that
// runs during static initialisation.
std::string& Sprites() {
  static std::string s = "assets/sprites";
  return s;
}
std::string& Sounds() {
  static std::string s = "assets/sounds";
  return s;
}
std::string& Atlas() {
  static std::string s;
  return s;
}
}  // namespace
const std::string& SoundsDir() { return Sounds(); }
const std::string& SpritesDir() { return Sprites(); }
const std::string& AtlasDir() { return Atlas(); }
void SetRoots(const std::string& spritesDir, const std::string& soundsDir) {
  Sprites() = spritesDir;
  Sounds() = soundsDir;
  Atlas().clear();
}
void SetAtlasDir(const std::string& dir) { Atlas() = dir; }
}  // namespace Assets

namespace {
// Length of a PCM WAV file from its header; 0 when it cannot be read.
float WavLength(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return 0;
  char riff[12];
  if (!f.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return 0;
  uint32_t byteRate = 0;
  // Walks the chunks until the data chunk; the limit of 64 keeps a malformed file from holding the
  // loop.
  for (int guard = 0; guard < 64; ++guard) {
    char id[4];
    uint32_t size = 0;
    if (!f.read(id, 4) || !f.read(reinterpret_cast<char*>(&size), 4)) return 0;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      char fmt[16];
      if (size < 16 || !f.read(fmt, 16)) return 0;
      // The byte rate is at offset 8 of the format chunk, after the format tag, the channel count
      // and the sample rate.
      std::memcpy(&byteRate, fmt + 8, 4);
      // Sixteen bytes are already read, and chunks are padded to an even length: a size of 18
      // skips 2 more, and so does 17.
      f.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(id, "data", 4) == 0) {
      // For example 88200 bytes at 44100 bytes a second last 2 s. A data chunk that comes before
      // the format chunk has no rate yet and gives 0.
      return byteRate ? static_cast<float>(size) / static_cast<float>(byteRate) : 0;
    } else {
      f.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return 0;
}
}  // namespace

// Reuses the first free slot and otherwise grows the list. Slots are not removed, so the numbers
// other sources hold stay valid.
int SilentAudioBackend::CreateVoice() {
  for (size_t i = 0; i < voices_.size(); ++i)
    if (!voices_[i].used) {
      voices_[i] = Voice{};
      voices_[i].used = true;
      return static_cast<int>(i);
    }
  voices_.push_back(Voice{});
  voices_.back().used = true;
  return static_cast<int>(voices_.size() - 1);
}

void SilentAudioBackend::DestroyVoice(int v) {
  if (v >= 0 && v < static_cast<int>(voices_.size())) voices_[v] = Voice{};
}

void SilentAudioBackend::Play(int v, const AudioClip& clip, float, float pitch, bool loop) {
  if (v < 0 || v >= static_cast<int>(voices_.size()) || !clip) return;
  Voice& voice = voices_[v];
  voice.playing = true;
  voice.loop = loop;
  // The floor keeps the division below finite for a zero or negative pitch. A 0.5 s clip at pitch
  // 2 plays for 0.25 s.
  voice.pitch = pitch > 0.01f ? pitch : 0.01f;
  voice.clip = clip.name;
  voice.remaining = ClipLength(clip) / voice.pitch;
  if (recordPlayed) played.push_back(clip.name);
  // Bounds the record in long runs: at 4097 names the oldest 2048 go and 2049 stay.
  if (played.size() > 4096) played.erase(played.begin(), played.begin() + 2048);
}

void SilentAudioBackend::SetParams(int v, float, float pitch) {
  if (v < 0 || v >= static_cast<int>(voices_.size())) return;
  Voice& voice = voices_[v];
  const float p = pitch > 0.01f ? pitch : 0.01f;
  // Time left times the old pitch is the clip time left, which the new pitch then divides: 1 s
  // left at pitch 1 becomes 0.5 s at pitch 2.
  voice.remaining = voice.remaining * voice.pitch / p;
  voice.pitch = p;
}

void SilentAudioBackend::Stop(int v) {
  if (v >= 0 && v < static_cast<int>(voices_.size())) voices_[v].playing = false;
}

bool SilentAudioBackend::IsPlaying(int v) const {
  return v >= 0 && v < static_cast<int>(voices_.size()) && voices_[v].playing;
}

float SilentAudioBackend::ClipLength(const AudioClip& clip) {
  auto it = clipLengths_.find(clip.name);
  if (it != clipLengths_.end()) return it->second;
  float len = WavLength(Assets::SoundsDir() + "/" + clip.name + ".wav");
#ifdef CARROM_OGG_SOUNDS
  if (len <= 0) {
    int error = 0;
    const std::string ogg = Assets::SoundsDir() + "/" + clip.name + ".ogg";
    if (stb_vorbis* v = stb_vorbis_open_filename(ogg.c_str(), &error, nullptr)) {
      len = stb_vorbis_stream_length_in_seconds(v);
      stb_vorbis_close(v);
    }
  }
#endif
  if (len <= 0) len = 0.25f;  // an unknown clip still plays for a moment, as a short sound would
  // The fallback length is kept too, so a missing file is looked for once per backend.
  clipLengths_[clip.name] = len;
  return len;
}

void SilentAudioBackend::Advance(double wallSeconds) {
  for (Voice& v : voices_) {
    // A looping voice does not run down; it plays until it is stopped, destroyed or started anew
    // without looping.
    if (!v.playing || v.loop) continue;
    v.remaining -= wallSeconds;
    if (v.remaining <= 0) v.playing = false;
  }
}

AudioBackend* AudioSource::Backend() const { return &world().audio(); }

void AudioSource::OnEnable() {
  if (voice_ < 0) voice_ = Backend()->CreateVoice();
  // Runs on each enable, so a source switched off and on again starts its clip from the beginning.
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  // The voice is stopped but kept for the next enable; OnDestroy gives it back.
  if (voice_ >= 0) Backend()->Stop(voice_);
}

void AudioSource::OnDestroy() {
  if (voice_ >= 0) Backend()->DestroyVoice(voice_);
  // Forgetting the number matters because the backend may hand the same slot to another source.
  voice_ = -1;
}

void AudioSource::Play() {
  if (!entity().activeInHierarchy() || !enabled()) return;
  if (voice_ < 0) voice_ = Backend()->CreateVoice();
  Backend()->Play(voice_, clip, volume, pitch, loop);
}

void AudioSource::PlayOneShot(const AudioClip& c) {
  if (!entity().activeInHierarchy() || !enabled()) return;
  if (voice_ < 0) voice_ = Backend()->CreateVoice();
  // Uses the source's single voice, so in the silent backend it replaces whatever that voice was
  // playing.
  Backend()->Play(voice_, c, volume, pitch, false);
}

void AudioSource::Stop() {
  if (voice_ >= 0) Backend()->Stop(voice_);
}

bool AudioSource::isPlaying() const { return voice_ >= 0 && Backend()->IsPlaying(voice_); }

void AudioSource::SetVolume(float v) {
  volume = v;
  // Without a voice the value just stays in the field, and the next Play passes it on.
  if (voice_ >= 0) Backend()->SetParams(voice_, volume, pitch);
}

void AudioSource::SetPitch(float p) {
  pitch = p;
  if (voice_ >= 0) Backend()->SetParams(voice_, volume, pitch);
}

}  // namespace carrom

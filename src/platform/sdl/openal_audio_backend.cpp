/*
 * Plays sounds through OpenAL, addressing sources by voice number and loading clips from disk the
 * first time Play or ClipLength needs them. A voice number is an index into sources_, where 0
 * marks a free slot, and the methods that take one ignore numbers out of range or already freed.
 * Loaded clips stay in clips_ until the backend is destroyed, and names that failed go into
 * failed_ so they are neither read nor reported again.
 */
#include "platform/sdl/openal_audio_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/log.h"
#ifdef CARROM_OGG_SOUNDS
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#endif

namespace carrom {

struct OpenAlAudioBackend::Device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  // Also runs after a half-finished open, hence the null checks. The context is made non-current
  // before it is destroyed, and destroyed before its device closes, as OpenAL requires.
  ~Device() {
    alcMakeContextCurrent(nullptr);
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
  }
};

std::unique_ptr<AudioBackend> OpenAlAudioBackend::Create() {
  auto d = std::make_unique<Device>();
  d->device = alcOpenDevice(nullptr);
  if (d->device) d->context = alcCreateContext(d->device, nullptr);
  if (!d->context || !alcMakeContextCurrent(d->context)) {
    Log::Warning("No sound device; playing silently");
    return std::make_unique<SilentAudioBackend>();
  }
  return std::unique_ptr<AudioBackend>(new OpenAlAudioBackend(std::move(d)));
}

OpenAlAudioBackend::OpenAlAudioBackend(std::unique_ptr<Device> d) : device_(std::move(d)) {}

OpenAlAudioBackend::~OpenAlAudioBackend() {
  // Sources go before buffers because OpenAL refuses to delete a buffer still attached to a
  // source. device_ is destroyed after this body, so the context still exists for these calls.
  for (unsigned s : sources_)
    if (s) {
      alSourceStop(s);
      alDeleteSources(1, &s);
    }
  for (auto& [name, c] : clips_) alDeleteBuffers(1, &c.buffer);
}

// The returned pointer stays valid while more clips load, since map nodes do not move.
const OpenAlAudioBackend::Clip* OpenAlAudioBackend::Load(const std::string& name) {
  if (auto it = clips_.find(name); it != clips_.end()) return &it->second;
  if (failed_.count(name)) return nullptr;
#ifdef CARROM_OGG_SOUNDS
  // The browser's site carries its sounds as Ogg Vorbis, a tenth of the download.
  {
    // An Ogg file that is missing or cannot be used falls through to the WAV below.
    const std::string ogg = Assets::SoundsDir() + "/" + name + ".ogg";
    int channels = 0, rate = 0;
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_filename(ogg.c_str(), &channels, &rate, &samples);
    if (frames > 0 && samples && (channels == 1 || channels == 2) && rate > 0) {
      Clip c;
      alGenBuffers(1, &c.buffer);
      // The size is in bytes: 1000 stereo frames make 2 * 1000 * 2 = 4000. OpenAL copies the
      // samples, so they can be freed at once.
      alBufferData(c.buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
                   static_cast<ALsizei>(sizeof(short) * static_cast<size_t>(frames) * channels), rate);
      std::free(samples);
      c.seconds = static_cast<float>(frames) / static_cast<float>(rate);
      return &(clips_[name] = c);
    }
    std::free(samples);
  }
#endif
  const std::string file = Assets::SoundsDir() + "/" + name + ".wav";
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(file.c_str(), &spec, &data, &len)) {
    failed_.insert(name);
    Log::Warning("Missing sound \"" + name + "\" (" + file + ")");
    return nullptr;
  }
  // OpenAL takes 16-bit mono or stereo; convert anything else.
  const Uint8 channels = std::min<Uint8>(spec.channels, 2);
  SDL_AudioCVT cvt;
  std::vector<Uint8> pcm;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, channels, spec.freq) > 0) {
    // SDL converts in place, so the buffer needs room for the largest stage, len * len_mult;
    // len_cvt then tells how much of it is result.
    pcm.resize(static_cast<size_t>(len) * cvt.len_mult);
    std::copy(data, data + len, pcm.begin());
    cvt.buf = pcm.data();
    cvt.len = static_cast<int>(len);
    SDL_ConvertAudio(&cvt);
    pcm.resize(static_cast<size_t>(cvt.len_cvt));
  } else {
    pcm.assign(data, data + len);
  }
  SDL_FreeWAV(data);
  Clip c;
  alGenBuffers(1, &c.buffer);
  alBufferData(c.buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
               static_cast<ALsizei>(pcm.size()), spec.freq);
  // Two bytes per sample: 88200 bytes of mono at 44100 Hz make 88200 / (2 * 1 * 44100) = 1 second.
  c.seconds = spec.freq > 0 ? static_cast<float>(pcm.size()) / (2.0f * channels * spec.freq) : 0;
  return &(clips_[name] = c);
}

int OpenAlAudioBackend::CreateVoice() {
  ALuint s = 0;
  alGenSources(1, &s);
  // The lowest free slot is reused, so a number can come back for a new voice after DestroyVoice.
  for (size_t i = 0; i < sources_.size(); ++i)
    if (!sources_[i]) {
      sources_[i] = s;
      return static_cast<int>(i);
    }
  sources_.push_back(s);
  return static_cast<int>(sources_.size() - 1);
}

void OpenAlAudioBackend::DestroyVoice(int voice) {
  if (voice < 0 || voice >= static_cast<int>(sources_.size()) || !sources_[voice]) return;
  ALuint s = sources_[voice];
  alSourceStop(s);
  alDeleteSources(1, &s);
  sources_[voice] = 0;
}

void OpenAlAudioBackend::Play(int voice, const AudioClip& clip, float volume, float pitch, bool loop) {
  if (voice < 0 || voice >= static_cast<int>(sources_.size()) || !sources_[voice]) return;
  const Clip* c = clip ? Load(clip.name) : nullptr;
  ALuint s = sources_[voice];
  // Stopping comes first because a playing source refuses a new buffer; it also means a clip that
  // cannot load leaves the voice silent.
  alSourceStop(s);
  if (!c) return;
  alSourcei(s, AL_BUFFER, static_cast<ALint>(c->buffer));
  alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  SetParams(voice, volume, pitch);
  alSourcePlay(s);
}

void OpenAlAudioBackend::SetParams(int voice, float volume, float pitch) {
  if (voice < 0 || voice >= static_cast<int>(sources_.size()) || !sources_[voice]) return;
  alSourcef(sources_[voice], AL_GAIN, std::max(0.0f, volume));
  alSourcef(sources_[voice], AL_PITCH, std::clamp(pitch, 0.01f, 8.0f));  // AL needs pitch > 0
}

void OpenAlAudioBackend::Stop(int voice) {
  if (voice >= 0 && voice < static_cast<int>(sources_.size()) && sources_[voice]) alSourceStop(sources_[voice]);
}

bool OpenAlAudioBackend::IsPlaying(int voice) const {
  if (voice < 0 || voice >= static_cast<int>(sources_.size()) || !sources_[voice]) return false;
  ALint state = 0;
  alGetSourcei(sources_[voice], AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

float OpenAlAudioBackend::ClipLength(const AudioClip& clip) {
  const Clip* c = clip ? Load(clip.name) : nullptr;
  return c ? c->seconds : 0;
}

void OpenAlAudioBackend::SetMasterVolume(float volume) {
  AudioBackend::SetMasterVolume(volume);
  // OpenAL multiplies the listener's gain into that of the sources: master 0.5 and voice 0.8 give
  // 0.4.
  alListenerf(AL_GAIN, volume);
}

}  // namespace carrom

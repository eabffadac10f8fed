/*
 * Drives text labels that count up to a number. Start and Settle look for a shared root entity
 * named "[Tweens]", whose components each serve one label and are reused once idle. Update shows a
 * growing prefix of the final text, and Finish, reached from Start, Settle or Update, writes the
 * exact number and runs the callback.
 */
#include "platform/tween.h"

#include <cmath>

#include "platform/world.h"

namespace carrom {

// Clamps t first, so overshoot cannot pass the end value. At t = 0.5 InExpo gives 2^-5, about
// 0.03, while OutQuad gives 0.75.
float Evaluate(Ease e, float t) {
  t = Clamp01(t);
  switch (e) {
    case Ease::Linear: return t;
    // The power alone would give 2^-10 at t = 0, so zero is returned explicitly.
    case Ease::InExpo: return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1));
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
  }
  return t;
}

NumberTextAnimation* NumberTextAnimation::Start(Text* label, long long target, float duration, Ease ease,
                                                std::function<void()> onComplete) {
  if (!label) return nullptr;
  World& w = label->world();
  Entity* host = nullptr;
  for (Entity* r : w.roots())
    if (r->name() == "[Tweens]" && !r->destroyed()) host = r;
  if (!host) host = w.CreateEntity("[Tweens]");
  NumberTextAnimation* anim = nullptr;
  // A component already bound to this label wins even over an idle one found earlier, so two never
  // write to the same label.
  for (auto* a : host->GetComponents<NumberTextAnimation>())
    if (a->label_.Get() == label) anim = a;
    else if (!anim && !a->running_) anim = a;  // reuse an idle one
  if (!anim) anim = host->AddComponent<NumberTextAnimation>();
  anim->label_ = label;
  anim->target_ = target;
  anim->final_ = std::to_string(target);
  anim->duration_ = duration;
  anim->elapsed_ = 0;
  anim->ease_ = ease;
  anim->onComplete_ = std::move(onComplete);  // an earlier animation's callback is dropped with it
  anim->running_ = true;
  // With no duration the text is set and the callback runs before Start returns.
  if (duration <= 0) anim->Finish();
  return anim;
}

void NumberTextAnimation::Settle(Text* label, long long value) {
  if (!label) return;
  label->text = std::to_string(value);
  for (Entity* r : label->world().roots()) {
    if (r->name() != "[Tweens]" || r->destroyed()) continue;
    for (auto* a : r->GetComponents<NumberTextAnimation>()) {
      if (a->label_.Get() != label || !a->running_) continue;
      a->target_ = value;
      // Finish writes final_, so it has to be replaced along with target_ or the old number would
      // come back.
      a->final_ = std::to_string(value);
      a->Finish();
    }
  }
}

void NumberTextAnimation::Finish() {
  // Cleared before the callback, so a Start made from inside it can reuse this component.
  running_ = false;
  if (Text* l = label_.Get()) l->text = final_;
  // Moved out first so it runs exactly once even if it starts another animation here.
  auto done = std::move(onComplete_);
  onComplete_ = nullptr;
  if (done) done();
}

void NumberTextAnimation::Update() {
  if (!running_) return;
  Text* label = label_.Get();
  if (!label) {
    running_ = false;  // its screen is gone
    onComplete_ = nullptr;
    return;
  }
  elapsed_ += world().time().deltaTime;
  if (elapsed_ >= duration_) {
    Finish();
    return;
  }
  const float progress = Evaluate(ease_, elapsed_ / duration_);
  // For "1500" at progress 0.75, floor(0.75 * 4) = 3, so "150" is fixed and the last digit is
  // random.
  const size_t revealed = static_cast<size_t>(std::floor(progress * static_cast<float>(final_.size())));
  std::string shown = final_.substr(0, revealed);
  for (size_t i = revealed; i < final_.size(); ++i) {
    // A minus sign stays; the digits not yet revealed flicker.
    shown += final_[i] == '-' ? '-' : static_cast<char>('0' + world().random().Range(0, 9));
  }
  label->text = shown;
}

}  // namespace carrom

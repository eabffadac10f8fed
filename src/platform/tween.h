// The number text animation: a label's text turns into a number over a duration, revealing
// its digits in order while the rest show random digits.
#pragma once
#include <functional>
#include <string>

#include "platform/ui.h"

namespace carrom {

enum class Ease { Linear, InExpo, OutQuad };  // OutQuad is the default

float Evaluate(Ease e, float t);  // t in 0..1

// Runs on a world-level host entity, so hiding the label's screen does not stop the count (the
// callback still runs once at the end); destroying the label ends it without the callback.
class NumberTextAnimation : public Component {
 public:
  // Replaces any animation running on `label`.
  static NumberTextAnimation* Start(Text* label, long long target, float duration, Ease ease = Ease::OutQuad,
                                    std::function<void()> onComplete = {});
  // Ends the animation running on `label` now, with `value` shown and its callback run; a label
  // with none just shows `value`. For a count whose number changed under it.
  static void Settle(Text* label, long long value);
  bool running() const { return running_; }
  long long target() const { return target_; }
  void Update() override;

 private:
  void Finish();
  ComponentHandle<Text> label_;
  std::string final_;
  long long target_ = 0;
  float duration_ = 1, elapsed_ = 0;
  Ease ease_ = Ease::OutQuad;
  std::function<void()> onComplete_;
  bool running_ = false;
};

}  // namespace carrom

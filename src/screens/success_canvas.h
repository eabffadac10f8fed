// The win screen: pays the city's prize after a match against the computer.
#pragma once
#include "screens/result_canvas.h"

namespace carrom {

class SuccessCanvas : public ResultCanvas {
 public:
  void OnEnable() override;
  void AssignValues();
  bool prizePaid() const { return paid_; }

 private:
  bool paid_ = false;
};

}  // namespace carrom

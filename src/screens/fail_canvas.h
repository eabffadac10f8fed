// The loss screen: shows the unchanged balance (the fee went when the match began).
#pragma once
#include "screens/result_canvas.h"

namespace carrom {

class FailCanvas : public ResultCanvas {
 public:
  void OnEnable() override;
  void AssignValues();
};

}  // namespace carrom

// The payout form: a drop-down of payment methods shows the fields that method needs and the
// choice is kept under "payment_method"; saving checks every shown field and sends the
// request as JSON over HTTPS with the backend's sign-in token. No payment detail is stored on
// the device or written to any log.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/entity.h"
#include "services/web_view.h"

namespace carrom {

class Text;

class WithdrawMoneyScript : public Component {
 public:
  // Every field is an entity of the form with an InputField.
  Entity* withdrawlAmount = nullptr;
  Entity* fullName = nullptr;
  Entity* paypalEmail = nullptr;
  Entity* gpayNumber = nullptr;
  Entity* phonepeNumber = nullptr;
  Entity* bankName = nullptr;
  Entity* accountNumber = nullptr;
  Entity* ifscCode = nullptr;
  Entity* saveBtn = nullptr;
  Text* statusText = nullptr;  // what saving did, or why it did not
  int32_t MinimumAmount = 1000;  // coins; no request asks for fewer

  // Logs each web view event as "WebView: onShow", "WebView: onPageStarted [url]", ...
  class WebviewCallbackReceiver : public WebViewCallback {
   public:
    void onReceivedError(const std::string& message) override;
    void onPageStarted(const std::string& url) override;
    void onPageFinished(const std::string& url) override;
    void onShow() override;
    void onClose() override;
  };

  void OnEnable() override;  // says at once when no request can be sent
  void HandleDropdownInputData(int val);
  void Save();
  int method() const { return method_; }

 private:
  std::string FirstProblem() const;
  int32_t Balance() const;
  std::string Unavailable() const;  // empty when a request can be sent
  void ClearDetails();
  int method_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace carrom

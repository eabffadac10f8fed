// The in-app web view dialog. The desktop has none: its form opens the address in the system
// browser and reports what it can see (shown, closed, an error) to the receiver.
#pragma once
#include <functional>
#include <string>

namespace carrom {

// The web view's events, in the callback interface's order.
class WebViewCallback {
 public:
  virtual ~WebViewCallback() = default;
  virtual void onReceivedError(const std::string& message) = 0;
  virtual void onPageStarted(const std::string& url) = 0;
  virtual void onPageFinished(const std::string& url) = 0;
  virtual void onShow() = 0;
  virtual void onClose() = 0;
};

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void Show(const std::string& url) = 0;
  virtual bool IsShowing() const = 0;
  virtual void Close() = 0;
  virtual void SetMargins(int left, int right, int top, int bottom) = 0;  // pixels
  virtual void SetFixedRatio(int width, int height) = 0;
  virtual void UnsetFixedRatio() = 0;
  virtual void SetCallback(WebViewCallback* receiver) = 0;  // not owned; null: no events
};

// Opens the page in the user's browser (OpenLink). Margins and ratio do not apply to a browser
// window and are only kept; the page's own start and finish cannot be seen from here.
class SystemBrowserWebView : public WebView {
 public:
  std::function<bool(const std::string&)> opener;  // default: OpenLink

  void Show(const std::string& url) override;
  bool IsShowing() const override { return showing_; }
  void Close() override;
  void SetMargins(int left, int right, int top, int bottom) override;
  void SetFixedRatio(int width, int height) override;
  void UnsetFixedRatio() override { ratioW_ = ratioH_ = 0; }
  void SetCallback(WebViewCallback* receiver) override { receiver_ = receiver; }

 private:
  WebViewCallback* receiver_ = nullptr;
  bool showing_ = false;
  int margins_[4] = {0, 0, 0, 0};
  int ratioW_ = 0, ratioH_ = 0;
};

}  // namespace carrom

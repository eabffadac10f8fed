#include "services/web_view.h"

#include "platform/http.h"

namespace carrom {

void SystemBrowserWebView::Show(const std::string& url) {
  const bool opened = opener ? opener(url) : OpenLink(url);
  if (!opened) {
    if (receiver_) receiver_->onReceivedError("the browser could not be opened");
    return;
  }
  showing_ = true;
  if (receiver_) receiver_->onShow();
}

void SystemBrowserWebView::Close() {
  // The browser window is the user's: closing here only ends the game's view of it.
  if (!showing_) return;
  showing_ = false;
  if (receiver_) receiver_->onClose();
}

void SystemBrowserWebView::SetMargins(int left, int right, int top, int bottom) {
  margins_[0] = left;
  margins_[1] = right;
  margins_[2] = top;
  margins_[3] = bottom;
}

void SystemBrowserWebView::SetFixedRatio(int width, int height) {
  ratioW_ = width;
  ratioH_ = height;
}

}  // namespace carrom

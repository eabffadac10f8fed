/*
 * Answers HTTP requests through one handler, on a single thread that runs the libwebsockets
 * service loop. Start creates the context with the endpoint as its user pointer; Thunk gets it
 * back from there and hands three kinds of event to Callback, which calls the handler and writes
 * the reply within the same event. The handler therefore runs on the service thread, not on the
 * thread that called Start, and other connections wait while it works.
 */
#include "server/http_endpoint.h"

#include <libwebsockets.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace carrom {

namespace {

// Some events come without a connection, hence the null checks; whatever Callback does not handle
// gets the library's default treatment.
int Thunk(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
  lws_context* ctx = wsi ? lws_get_context(wsi) : nullptr;
  auto* self = ctx ? static_cast<HttpEndpoint*>(lws_context_user(ctx)) : nullptr;
  if (self && (reason == LWS_CALLBACK_HTTP || reason == LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED ||
               reason == LWS_CALLBACK_TIMER))
    return self->Callback(wsi, int(reason), in, len);
  return lws_callback_http_dummy(wsi, reason, user, in, len);
}

// The library files the request URI under a token that depends on the method, so the token with a
// length names the method; empty when it is none of these.
const char* Method(lws* wsi) {
  static const std::pair<lws_token_indexes, const char*> kMethods[] = {
      {WSI_TOKEN_GET_URI, "GET"}, {WSI_TOKEN_POST_URI, "POST"}, {WSI_TOKEN_OPTIONS_URI, "OPTIONS"},
      {WSI_TOKEN_PUT_URI, "PUT"}, {WSI_TOKEN_PATCH_URI, "PATCH"}, {WSI_TOKEN_DELETE_URI, "DELETE"},
      {WSI_TOKEN_HEAD_URI, "HEAD"}};
  for (auto [token, name] : kMethods)
    if (lws_hdr_total_length(wsi, token) > 0) return name;
  return "";
}

}  // namespace

bool HttpEndpoint::Start(const std::string& address, uint16_t port, Handler handler, int header_timeout_s,
                         int idle_timeout_s) {
  static const lws_protocols kProtocols[] = {{"http", Thunk, 0, 1024, 0, nullptr, 0},
                                             {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  static std::once_flag quiet;
  // The log level belongs to the whole library, so several endpoints set it only once.
  std::call_once(quiet, [] { lws_set_log_level(LLL_ERR, nullptr); });
  handler_ = std::move(handler);
  address_ = address;
  header_timeout_s_ = std::max(1, header_timeout_s);
  lws_context_creation_info info{};
  info.port = port;
  info.iface = address_.c_str();
  info.protocols = kProtocols;
  info.gid = -1;
  info.uid = -1;
  info.user = this;
  info.timeout_secs = unsigned(std::max(1, header_timeout_s));
  info.keepalive_timeout = std::max(1, idle_timeout_s);
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
  info.server_string = "carrom-server";
  context_ = lws_create_context(&info);
  lws_vhost* vh = context_ ? lws_get_vhost_by_name(context_, "default") : nullptr;
  // With port 0 the system picks the port, so the real one is read back here; a failed context or
  // listener ends up in the same check.
  int bound = vh ? lws_get_vhost_listen_port(vh) : -1;
  if (bound <= 0) {
    if (context_) lws_context_destroy(context_);
    context_ = nullptr;
    return false;
  }
  port_ = uint16_t(bound);
  // Cleared before the thread starts, since an earlier Stop() leaves it set.
  stop_ = false;
  thread_ = std::thread([this] {
    while (!stop_.load(std::memory_order_relaxed)) lws_service(context_, 0);
  });
  return true;
}

void HttpEndpoint::Stop() {
  // Makes a second Stop(), or one after a failed Start(), do nothing; the destructor relies on it.
  if (!context_) return;
  stop_ = true;
  // Wakes the loop out of its wait so that it sees `stop_`; the join must come before the destroy,
  // as the thread still uses the context.
  lws_cancel_service(context_);
  if (thread_.joinable()) thread_.join();
  lws_context_destroy(context_);
  context_ = nullptr;
}

int HttpEndpoint::Callback(lws* wsi, int reason, void* in, size_t len) {
  // The library's own time-outs restart with every byte: a request's headers get a deadline
  // of their own from the moment it may start.
  lws_usec_t deadline = lws_usec_t(header_timeout_s_) * LWS_US_PER_SEC;
  if (reason == LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED) {
    lws_set_timer_usecs(wsi, deadline);
    return 0;
  }
  // The timer runs only while headers are awaited, so its firing means they are late; a non-zero
  // return closes the connection.
  if (reason == LWS_CALLBACK_TIMER) return 1;
  lws_set_timer_usecs(wsi, LWS_SET_TIMER_USEC_CANCEL);
  std::string path(static_cast<const char*>(in), len);
  HttpReply reply = handler_(Method(wsi), path);
  // The library needs LWS_PRE bytes free ahead of what it writes. After them come 512 bytes for
  // headers plus the body's size; `end` holds the headers to those 512, and longer ones fail and
  // close the connection.
  std::vector<unsigned char> buf(LWS_PRE + 512 + reply.body.size());
  unsigned char* start = buf.data() + LWS_PRE;
  unsigned char* p = start;
  unsigned char* end = buf.data() + buf.size() - reply.body.size();
  if (lws_add_http_common_headers(wsi, unsigned(reply.status), reply.content_type.c_str(), reply.body.size(), &p,
                                  end) ||
      lws_finalize_write_http_header(wsi, start, &p, end))
    return 1;
  if (!reply.body.empty()) {
    // The headers have been written by now, so the body reuses their space.
    std::copy(reply.body.begin(), reply.body.end(), start);
    if (lws_write(wsi, start, reply.body.size(), LWS_WRITE_HTTP_FINAL) < int(reply.body.size())) return 1;
  }
  if (lws_http_transaction_completed(wsi)) return 1;
  lws_set_timer_usecs(wsi, deadline);  // kept alive: the next request's headers
  return 0;
}

}  // namespace carrom

/*
 * Shows the game's own promotions through the Ad interface, as full-screen overlays with a
 * countdown. The ads of one network share its promo list, timings and callback queue in Shared.
 * Load makes an ad ready at the next frame start, Show builds the overlay, HouseAdOverlay counts
 * it down, and a button closes it. The loaded, impression and closed callbacks pass through the
 * queue, so they arrive at a later frame start and not inside the call that caused them; the
 * reward callback comes straight from the countdown.
 */
#include "services/house_ads.h"

#include <cmath>

#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace carrom {

// The network and each of its ads hold this by shared_ptr, so an ad can outlive the network. world
// is a plain reference and must outlive them all.
struct HouseAdNetwork::Shared {
  World& world;
  std::vector<HousePromo> promos;
  HouseAdTimings timings;
  size_t nextPromo = 0;
  std::vector<std::function<void()>> pending;  // callbacks for the next frame
  int hook = 0;
  explicit Shared(World& w) : world(w) {}
  void Post(std::function<void()> fn) { pending.push_back(std::move(fn)); }
  void Run() {
    // The queue is emptied before the callbacks run because they may post again, as when onLoaded
    // calls Show, which posts the impression. Those wait for the next frame, and the loop does not
    // walk a vector that is growing.
    auto due = std::move(pending);
    pending.clear();
    for (auto& fn : due) fn();
  }
};

namespace {

constexpr int kOverlayOrder = 95;  // above every screen and prompt

Entity* Widget_(World& w, const std::string& name, Entity* parent, Vec2 centre, Vec2 size) {
  Entity* e = w.CreateEntity(name, parent);
  e->AddComponent<Widget>()->Place({0, 0}, size, centre);
  return e;
}

Text* Caption(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& text, float size,
              Color color = Color::White()) {
  Text* t = Widget_(w, name, parent, c, s)->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  t->bold = true;
  t->outline = true;
  return t;
}

Button* CloseButton(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const Sprite& sprite,
                    const std::string& caption) {
  Entity* e = Widget_(w, name, parent, c, s);
  e->GetComponent<Widget>()->raycastTarget = true;
  e->AddComponent<Image>()->sprite = sprite;
  if (!caption.empty()) Caption(w, "Caption", e, {s.x / 2, s.y / 2}, s, caption, 44);
  return e->AddComponent<Button>();
}

// Counts the ad down on wall time, so a slowed game does not stretch it.
class HouseAdOverlay : public Component {
 public:
  bool rewarded = false;
  float length = 3;
  Text* countdown = nullptr;
  Image* progress = nullptr;
  Entity* closeBtn = nullptr;
  Entity* skipBtn = nullptr;
  std::function<void()> onEnd;  // rewarded: ran to its end

  void Update() override {
    if (done_) return;
    t_ += world().time().unscaledDeltaTime;
    // Rounded up, so the count reaches 0 only at the end: with length 3, a t_ of 0.4 leaves 2.6
    // and shows 3, and 2.1 leaves 0.9 and shows 1. The clamp covers a last frame that overshoots.
    const int left = static_cast<int>(std::ceil(std::max(0.0f, length - t_)));
    if (progress) progress->fillAmount = std::min(1.0f, t_ / length);
    if (t_ < length) {
      // The text changes once a second, not every frame.
      if (countdown && left != shown_) countdown->text = (rewarded ? "Reward in " : "Close in ") + std::to_string(left);
      shown_ = left;
      return;
    }
    done_ = true;
    if (countdown) countdown->text = rewarded ? "Reward earned!" : "";
    // A rewarded ad trades its skip button for the close button here, so leaving by skip means the
    // countdown had not finished and no reward was given.
    if (closeBtn) closeBtn->SetActive(true);
    if (skipBtn) skipBtn->SetActive(false);
    if (onEnd) onEnd();
  }

 private:
  float t_ = 0;
  // Matches no real count, so the first frame writes the text.
  int shown_ = -1;
  bool done_ = false;
};

class HouseAd : public Ad {
 public:
  HouseAd(std::shared_ptr<HouseAdNetwork::Shared> shared, bool rewarded, AdCallbacks cb)
      : shared_(std::move(shared)), rewarded_(rewarded), cb_(std::move(cb)) {}
  ~HouseAd() override { Dispose(); }

  void Load() override {
    if (state_ == State::Showing) return;
    state_ = State::Loading;
    // The state changes inside the posted call, so a Show right after the first Load still finds
    // Loading and only logs.
    Post([this] {
      state_ = State::Loaded;
      if (cb_.onLoaded) cb_.onLoaded();
    });
  }

  void Show() override {
    if (state_ != State::Loaded) {
      Log::Info("House ad: nothing loaded to show");
      return;
    }
    state_ = State::Showing;
    BuildOverlay();
    Post([this] {
      if (cb_.onImpression) cb_.onImpression();
    });
  }

  // Takes the overlay down without onClosed, unlike Close. Replacing alive_ expires the posted
  // calls and button listeners that hold the old one, and lets the ad be loaded again.
  void Dispose() override {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    if (Entity* e = overlay_.Get()) shared_->world.Destroy(e);
    overlay_ = {};
    state_ = State::Idle;
  }

 private:
  enum class State { Idle, Loading, Loaded, Showing };

  void Post(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    shared_->Post([alive, fn = std::move(fn)] {
      if (!alive.expired()) fn();
    });
  }

  // Makes the same check as Post for a call that runs at once. The buttons belong to the overlay
  // in the world, so a tap must not reach an ad that is gone.
  std::function<void()> Guarded(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    return [alive, fn = std::move(fn)] {
      if (!alive.expired()) fn();
    };
  }

  void Close() {
    if (Entity* e = overlay_.Get()) shared_->world.Destroy(e);
    overlay_ = {};
    state_ = State::Idle;
    Post([this] {
      if (cb_.onClosed) cb_.onClosed();
    });
  }

  void BuildOverlay() {
    World& w = shared_->world;
    // The counter is shared by the network's ads, so they take turns: with three promos the picks
    // are 0, 1, 2, 0. The modulo is taken at use, which keeps the index in range after Configure
    // changes the list.
    const HousePromo promo = shared_->promos.empty()
                                 ? HousePromo{"coin_stack", "city_delhi", "CARROM", "Play the cities for coins"}
                                 : shared_->promos[shared_->nextPromo++ % shared_->promos.size()];
    Entity* root = w.CreateEntity(rewarded_ ? "HouseRewardedVideo" : "HouseInterstitial");
    auto* rw = root->AddComponent<Widget>();
    rw->anchorMin = {0, 0};
    rw->anchorMax = {1, 1};
    rw->sizeDelta = {0, 0};
    rw->raycastTarget = true;  // the screens below take no taps while it shows
    root->AddComponent<Canvas>()->sortingOrder = kOverlayOrder;
    root->AddComponent<Image>()->color = Color{0.02f, 0.01f, 0.06f, 0.96f};
    Image* back = Widget_(w, "Backdrop", root, {540, 760}, {1000, 900})->AddComponent<Image>();
    back->sprite = promo.backdrop;
    Image* shade = Widget_(w, "Shade", root, {540, 760}, {1000, 900})->AddComponent<Image>();
    shade->color = Color{0, 0, 0, 0.35f};
    Image* tag = Widget_(w, "Tag", root, {130, 140}, {150, 70})->AddComponent<Image>();
    tag->color = Color{1.0f, 0.84f, 0.3f, 1};
    tag->cornerRadius = 16;
    Caption(w, "TagTxt", &tag->entity(), {75, 35}, {150, 70}, "AD", 40, Color{0.08f, 0.06f, 0.12f, 1})->outline = false;
    Image* pic = Widget_(w, "Picture", root, {540, 760}, {420, 420})->AddComponent<Image>();
    pic->sprite = promo.picture;
    pic->preserveAspect = true;
    Caption(w, "Title", root, {540, 1310}, {1000, 110}, promo.title, 84, Color{1.0f, 0.84f, 0.3f, 1})->shadow = true;
    Caption(w, "Line", root, {540, 1420}, {1000, 70}, promo.line, 46);
    Text* count = Caption(w, "Countdown", root, {540, 1580}, {900, 80}, "", 56);

    auto* overlay = root->AddComponent<HouseAdOverlay>();
    overlay->rewarded = rewarded_;
    overlay->length = rewarded_ ? shared_->timings.rewardedLength : shared_->timings.interstitialCloseAfter;
    overlay->countdown = count;
    if (rewarded_) {
      Image* track = Widget_(w, "Track", root, {540, 1680}, {800, 34})->AddComponent<Image>();
      track->color = Color{1, 1, 1, 0.2f};
      track->cornerRadius = 17;
      Image* fill = Widget_(w, "Progress", root, {540, 1680}, {800, 34})->AddComponent<Image>();
      fill->color = Color{1.0f, 0.84f, 0.3f, 1};
      fill->fillMethod = FillMethod::Horizontal;
      fill->fillAmount = 0;
      overlay->progress = fill;
      Button* skip = CloseButton(w, "SkipBtn", root, {880, 1810}, {280, 110}, "button_secondary", "SKIP");
      skip->AddListener(Guarded([this] { Close(); }));
      overlay->skipBtn = &skip->entity();
      // onEnd is called by the overlay, so it needs its own check before it touches cb_.
      std::weak_ptr<bool> alive = alive_;
      overlay->onEnd = [this, alive] {
        if (!alive.expired() && cb_.onRewardValidated) cb_.onRewardValidated();
      };
    }
    Button* close = CloseButton(w, "CloseBtn", root, {970, 140}, {120, 120}, "button_close", "");
    close->AddListener(Guarded([this] { Close(); }));
    close->entity().SetActive(false);
    overlay->closeBtn = &close->entity();
    overlay_ = root->handle();
  }

  std::shared_ptr<HouseAdNetwork::Shared> shared_;
  bool rewarded_;
  AdCallbacks cb_;
  State state_ = State::Idle;
  EntityHandle overlay_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

HouseAdNetwork::HouseAdNetwork(World& world, std::vector<HousePromo> promos, HouseAdTimings timings)
    : shared_(std::make_shared<Shared>(world)) {
  shared_->promos = std::move(promos);
  shared_->timings = timings;
  std::weak_ptr<Shared> weak = shared_;
  // The weak reference keeps the hook from holding Shared alive, while lock() holds it through Run
  // even if a callback destroys the network.
  shared_->hook = world.AddFrameStartHook([weak] {
    if (auto s = weak.lock()) s->Run();
  });
}

// Takes effect at the next Show; an overlay already up has copied its promo and length.
void HouseAdNetwork::Configure(std::vector<HousePromo> promos, HouseAdTimings timings) {
  shared_->promos = std::move(promos);
  shared_->timings = timings;
}

// Ads that outlive the network keep Shared, but its queue is no longer run, so their queued
// callbacks do not arrive.
HouseAdNetwork::~HouseAdNetwork() { shared_->world.RemoveFrameStartHook(shared_->hook); }

std::unique_ptr<Ad> HouseAdNetwork::CreateInterstitial(const std::string&, AdCallbacks callbacks) {
  return std::make_unique<HouseAd>(shared_, false, std::move(callbacks));
}

std::unique_ptr<Ad> HouseAdNetwork::CreateRewardedVideo(const std::string&, AdCallbacks callbacks) {
  return std::make_unique<HouseAd>(shared_, true, std::move(callbacks));
}

void HouseVideoAdService::Initialize(const std::string& gameId, bool testMode) {
  Log::Info(std::string("House video ads ready") + (testMode ? " (test mode)" : "") + (gameId.empty() ? "" : " for " + gameId));
}

void HouseVideoAdService::ShowDefaultAd() {
  AdCallbacks cb;
  cb.onLoaded = [this] {
    if (ad_) ad_->Show();
  };
  // Assigning ad_ destroys the previous ad, whose Dispose removes its overlay and drops its
  // pending callbacks, so a repeated call starts over and does not stack a second ad.
  ad_ = network_.CreateInterstitial("default", std::move(cb));
  ad_->Load();
}

}  // namespace carrom

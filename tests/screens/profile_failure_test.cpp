// A change the disk refuses is refused on screen too: the purchase, the reward and the fee do
// not happen, the player is told why, and the balance shown is the one stored.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sqlite3.h>

#include <filesystem>

#include "child_process.h"
#include "screens/profile_notice.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {
namespace fs = std::filesystem;

fs::path NewFolder() {
  std::string tmpl = (fs::temp_directory_path() / "carrom-fail-XXXXXX").string();
  EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
  return tmpl;
}

// A profile with 7000 coins, written and closed as a finished run leaves it.
void MakeProfile(const fs::path& dir) {
  HeadlessOptions o;
  o.dataDir = dir;
  ScreensFixture f(1, o);
  f.app().Step();
}

std::string NoticeText() {
  ProfileNotice* n = ProfileNotice::Instance;
  return n && n->Panel && n->Panel->activeSelf() && n->Message ? n->Message->text : std::string();
}

// What every refused change must leave: nothing moved, the stored balance on screen, a reason.
void ExpectRefused(ScreensFixture& f, const std::string& reason, int32_t stored) {
  EXPECT_NE(NoticeText().find(reason), std::string::npos) << NoticeText();
  EXPECT_EQ(f.ui().Coins, stored);
  EXPECT_EQ(f.store().GetInt("Coins"), stored);
  EXPECT_EQ(f.TextOf("Persistent/Header/CoinTxt"), std::to_string(stored));
  ProfileNotice::Instance->Close();
}

void TryEveryChange(ScreensFixture& f, const std::string& reason) {
  const int32_t stored = f.store().GetInt("Coins");
  ASSERT_TRUE(f.Click("Home/DailyRewardBtn"));
  ExpectRefused(f, reason, stored);
  EXPECT_TRUE(DailyRewardTimer::Instance->RewardAvailable());  // still there to take later

  f.ui().AllCanvas.Store->BuyStrikers(1);
  ExpectRefused(f, reason, stored);
  EXPECT_FALSE(GameLevels::StrikerCatalogue()[1].Unlocked);

  f.ui().AllCanvas.Store->EquipPucks(0);
  ExpectRefused(f, reason, stored);

  f.ui().AllCanvas.Store->AddRandomCoins();  // the rewarded video's credit
  ExpectRefused(f, reason, stored);
  EXPECT_FALSE(f.ui().UIPROPERTIES.Audios.CoinPut->isPlaying());

  // A paid match that cannot charge its fee does not begin.
  f.StartCity(0);
  f.app().RunFor(6);
  EXPECT_FALSE(f.Active("PlayArea"));
  EXPECT_TRUE(f.Active("Home"));
  EXPECT_NE(NoticeText().find(reason), std::string::npos) << NoticeText();
  EXPECT_EQ(f.store().GetInt("Coins"), stored);
}

// Nothing may grow past its present size: the next commit finds no room.
void FillDisk(const fs::path& dir) {
  signal(SIGXFSZ, SIG_IGN);
  std::error_code ec;
  const auto wal = fs::file_size(Store::FileIn(dir).string() + "-wal", ec);
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = ec ? 0 : wal;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
}

struct Case {
  const char* name;
  const char* reason;
  // Breaks the running game's disk; runs in a child process.
  std::function<void(const fs::path& dir)> breakDisk;
};

TEST(ProfileFailure, RefusedSavesAreRefusedOnScreen) {
  const Case cases[] = {
      {"disk full", "the disk is full", FillDisk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = NewFolder();
    MakeProfile(dir);
    InChild([&] {
      HeadlessOptions o;
      o.dataDir = dir;
      ScreensFixture f(1, o);
      f.app().Step();
      c.breakDisk(dir);
      TryEveryChange(f, c.reason);
    });
    fs::remove_all(dir);
  }
}

void FreeDisk() {
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = r.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
}

// The disk fills during a paid match that is then won: the win and its prize are held, shown as
// not saved yet, and reach the file with the first save that succeeds.
TEST(ProfileFailure, AWinTheDiskRefusesIsKeptAndSavedLater) {
  struct Retry {
    const char* name;
    std::function<void(ScreensFixture&)> save;  // a later save, once the disk has room again
  };
  const Retry retries[] = {
      {"the next level", [](ScreensFixture& f) {
         f.g().world().LoadLevel(GameLevels::kGameLevel);
         f.app().Step(2);
       }},
      {"a purchase", [](ScreensFixture& f) { f.ui().AllCanvas.Store->BuyStrikers(1); }},
      {"the end of the game", [](ScreensFixture& f) {
         f.automation.reset();
         f.game.reset();
       }},
  };
  for (const Retry& r : retries) {
    SCOPED_TRACE(r.name);
    const fs::path dir = NewFolder();
    MakeProfile(dir);
    InChild([&] {
      HeadlessOptions o;
      o.dataDir = dir;
      auto f = std::make_unique<ScreensFixture>(1, o);
      f->StartCity(0);
      f->app().RunFor(6);
      ASSERT_TRUE(f->Active("PlayArea"));
      const int32_t afterFee = f->store().GetInt("Coins"), prize = f->ui().UIPROPERTIES.CoinReward;
      FillDisk(dir);
      SpawnManager& sm = f->g().sm();
      f->g().Decide(true);
      ASSERT_EQ(sm.State, GameState::Win);
      f->app().RunFor(2);
      EXPECT_NE(NoticeText().find("the disk is full"), std::string::npos) << NoticeText();
      EXPECT_NE(NoticeText().find("waits to be saved"), std::string::npos) << NoticeText();
      EXPECT_EQ(NoticeText().find("Nothing was changed"), std::string::npos) << NoticeText();
      const std::string delta = f->ui().AllCanvas.Success->CoinDeltaTxt->text;
      EXPECT_NE(delta.find("+" + std::to_string(prize) + " COINS WON"), std::string::npos) << delta;
      EXPECT_NE(delta.find("NOT SAVED YET"), std::string::npos) << delta;
      EXPECT_EQ(f->ui().Coins, afterFee + prize);
      {
        Store onDisk(f->store().File());
        EXPECT_EQ(onDisk.GetInt("Coins"), afterFee);
        EXPECT_EQ(onDisk.GetInt("Win"), 0);
      }
      // A refused purchase meanwhile leaves the held result alone.
      f->ui().AllCanvas.Store->BuyStrikers(1);
      EXPECT_EQ(f->store().GetInt("Coins"), afterFee + prize);
      ProfileNotice::Instance->Close();

      FreeDisk();
      const fs::path file = f->store().File();
      const bool bought = std::string(r.name) == "a purchase";
      r.save(*f);
      Store onDisk(file);
      EXPECT_EQ(onDisk.GetInt("Win"), 1);
      EXPECT_EQ(onDisk.GetInt("Coins"), afterFee + prize - (bought ? GameLevels::StrikerCatalogue()[1].CoinValue : 0));
    });
    fs::remove_all(dir);
  }
}

TEST(ProfileFailure, AReadOnlyFolderShowsTheProfileAndRefusesChanges) {
  const fs::path dir = NewFolder();
  MakeProfile(dir);
  {
    HeadlessOptions o;
    o.dataDir = dir;
    ScreensFixture f(1, o);
    f.SetCoins(4321);
  }
  chmod(dir.c_str(), 0555);
  InChild([&] {
    // Root writes anywhere: the folder is read-only only to an ordinary user.
    if (geteuid() == 0) {
      ASSERT_EQ(setgid(65534), 0);
      ASSERT_EQ(setuid(65534), 0);
    }
    HeadlessOptions o;
    o.dataDir = dir;
    ScreensFixture f(1, o);
    f.app().Step();
    EXPECT_EQ(f.ui().Coins, 4321);  // the profile is read, not replaced
    EXPECT_NE(NoticeText().find("cannot be saved: the profile folder is read-only"), std::string::npos) << NoticeText();
    ProfileNotice::Instance->Close();
    TryEveryChange(f, "read-only");
  });
  chmod(dir.c_str(), 0755);
  fs::remove_all(dir);
}

TEST(ProfileFailure, ADamagedProfileIsRepairedAndThePlayerToldOnce) {
  const fs::path dir = NewFolder();
  {
    HeadlessOptions o;
    o.dataDir = dir;
    ScreensFixture f(1, o);
    f.SetCoins(5555);
    f.store().SetString("Filler", std::string(3000, 'z'));
  }
  // A wrong row makes the file unreadable as a whole; the other rows are still good.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Store::FileIn(dir).c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "INSERT INTO kv (key, int_value, text_value) VALUES ('bad', 99999999999, NULL)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  HeadlessOptions o;
  o.dataDir = dir;
  {
    ScreensFixture f(1, o);
    f.app().Step();
    EXPECT_EQ(f.ui().Coins, 5555);
    EXPECT_NE(NoticeText().find("repaired"), std::string::npos) << NoticeText();
    EXPECT_NE(NoticeText().find("store.db.corrupt-1"), std::string::npos) << NoticeText();
    ProfileNotice::Instance->Close();
    f.g().world().LoadLevel(GameLevels::kGameLevel);
    f.app().Step(2);
    EXPECT_EQ(NoticeText(), "");  // once, not at every return home
  }
  {
    ScreensFixture f(1, o);
    f.app().Step();
    EXPECT_EQ(NoticeText(), "");
    EXPECT_EQ(f.ui().Coins, 5555);
  }
  EXPECT_TRUE(fs::exists(Store::FileIn(dir).string() + ".corrupt-1"));
  fs::remove_all(dir);
}


// A damaged profile, repaired with room for the repair and without: one unreadable row is lost
// and the rest are kept; a repair is told only once it is stored, and one that could not be is
// tried again at the next start.
TEST(ProfileFailure, RepairsTellTheTruthAndLoseNoRescuedRow) {
  struct Case {
    const char* badRow;
    bool noRoom;  // the disk holds a new empty store but not the rescued rows
  };
  const Case cases[] = {{"First", false}, {"Coins", false}, {"bad", false},
                        {"First", true},  {"Coins", true},  {"bad", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.badRow) + (c.noRoom ? ", no room for the repair" : ""));
    const fs::path dir = NewFolder();
    {
      HeadlessOptions o;
      o.dataDir = dir;
      ScreensFixture f(1, o);
      f.SetCoins(50000);
      f.store().SetString("UserName", "Asha");
      f.store().SetString("Filler", std::string(60000, 'z'));
    }
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(Store::FileIn(dir).c_str(), &db), SQLITE_OK);
      const std::string sql = std::string(c.badRow) == "bad"
                                  ? "INSERT INTO kv (key, int_value, text_value) VALUES ('bad', 99999999999, NULL)"
                                  : std::string("UPDATE kv SET int_value = 99999999999 WHERE key = '") + c.badRow + "'";
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    const int32_t rescuedCoins = std::string(c.badRow) == "Coins" ? 7000 : 50000;
    if (c.noRoom) {
      InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 40000;  // room for the log's 32 KiB index and a new store, not for the rescued rows
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
        HeadlessOptions o;
        o.dataDir = dir;
        ScreensFixture f(1, o);
        f.app().Step();
        EXPECT_EQ(NoticeText().find("has been repaired"), std::string::npos) << NoticeText();
        EXPECT_NE(NoticeText().find("could not be saved"), std::string::npos) << NoticeText();
        EXPECT_EQ(f.store().GetString("UserName"), "Asha");
        if (std::string(c.badRow) != "Coins") {
          EXPECT_EQ(f.ui().Coins, 50000);
        }
      });
    }
    // With room: repaired, told so, and nothing of the rescue rebuilt as a new player's.
    HeadlessOptions o;
    o.dataDir = dir;
    {
      ScreensFixture f(1, o);
      f.app().Step();
      EXPECT_NE(NoticeText().find("has been repaired"), std::string::npos) << NoticeText();
      EXPECT_NE(NoticeText().find("store.db.corrupt-1"), std::string::npos) << NoticeText();
      if (std::string(c.badRow) != "bad") {
        EXPECT_NE(NoticeText().find(c.badRow), std::string::npos) << "the notice names what was set anew: " << NoticeText();
      }
      EXPECT_EQ(f.ui().Coins, rescuedCoins);
      EXPECT_EQ(f.store().GetString("UserName"), "Asha");
      EXPECT_EQ(f.store().GetInt("First"), 1);
    }
    EXPECT_EQ(Store(Store::FileIn(dir)).GetInt("Coins"), rescuedCoins);
    EXPECT_FALSE(fs::exists(Store::FileIn(dir).string() + ".corrupt-2"));
    fs::remove_all(dir);
  }
}


// The profile file removed while the game runs (its journals with it, or left behind): the next
// save writes the whole profile back from memory, and nothing of the removed one is read into it.
TEST(ProfileFailure, AProfileRemovedWhileRunningIsWrittenBack) {
  for (bool journalsToo : {true, false}) {
    SCOPED_TRACE(journalsToo ? "with its journals" : "the file alone");
    const fs::path dir = NewFolder();
    MakeProfile(dir);
    HeadlessOptions o;
    o.dataDir = dir;
    std::string name;
    {
      ScreensFixture f(1, o);
      f.app().Step();
      name = f.store().GetString("UserName");
      f.store().SetInt("Coins", 4321);
      f.ui().Coins = 4321;
      for (const char* side : {"", "-wal", "-shm"})
        if (journalsToo || *side == '\0') fs::remove(Store::FileIn(dir).string() + side);
      ASSERT_TRUE(f.Click("Home/DailyRewardBtn"));
      EXPECT_EQ(NoticeText(), "");
      EXPECT_EQ(f.ui().Coins, 4371);
    }
    Store back(Store::FileIn(dir));
    EXPECT_FALSE(back.TakeRepairReport().has_value());
    EXPECT_EQ(back.GetInt("Coins"), 4371);
    EXPECT_EQ(back.GetString("UserName"), name);
    EXPECT_EQ(back.GetInt("First"), 1);
    EXPECT_TRUE(back.HasKey("DailyRewardNext"));
    fs::remove_all(dir);
  }
}


// A profile that cannot be written from the start says why in the player's words, and every
// change is refused with the same reason; what it holds is shown, the log's last changes too.
TEST(ProfileFailure, AProfileUnwritableAtStartSaysWhyAndShowsItsLatestValues) {
  struct Case {
    const char* name;
    const char* reason;
    std::function<void(const fs::path& dir)> prepare;  // as root, before the game starts
    std::function<void()> inChild;                     // in the game's process, before it starts
    int32_t coins = 4321;                              // what the game must show
  };
  auto asNobody = [] {
    if (geteuid() == 0) {
      ASSERT_EQ(setgid(65534), 0);
      ASSERT_EQ(setuid(65534), 0);
    }
  };
  const Case cases[] = {
      {"read-only file", "the profile file is read-only",
       [](const fs::path& dir) {
         chmod(dir.c_str(), 0777);
         chmod(Store::FileIn(dir).c_str(), 0444);
       },
       asNobody},
      {"full disk", "the disk is full", [](const fs::path&) {},
       [] {
         signal(SIGXFSZ, SIG_IGN);
         rlimit r{};
         getrlimit(RLIMIT_FSIZE, &r);
         r.rlim_cur = 0;
         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
       }},
      // The last change is still in the log, whose index is gone, in a folder that allows none.
      {"log without its index in a read-only folder", "the profile folder is read-only",
       [](const fs::path& dir) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(Store::FileIn(dir).c_str(), &db), SQLITE_OK);
         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
         ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; UPDATE kv SET int_value = 5555 WHERE key = 'Coins'",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
         fs::remove(Store::FileIn(dir).string() + "-shm");
         ASSERT_GT(fs::file_size(Store::FileIn(dir).string() + "-wal"), 0u);
         chmod(dir.c_str(), 0555);
       },
       asNobody, 5555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = NewFolder();
    MakeProfile(dir);
    {
      HeadlessOptions o;
      o.dataDir = dir;
      ScreensFixture f(1, o);
      f.SetCoins(4321);
    }
    c.prepare(dir);
    InChild([&] {
      c.inChild();
      HeadlessOptions o;
      o.dataDir = dir;
      ScreensFixture f(1, o);
      f.app().Step();
      EXPECT_EQ(f.ui().Coins, c.coins);
      EXPECT_NE(NoticeText().find(std::string("cannot be saved: ") + c.reason), std::string::npos) << NoticeText();
      ProfileNotice::Instance->Close();
      TryEveryChange(f, c.reason);
    });
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace carrom::testing

// The keys of the player's profile in the persistent store, exactly as stored: a renamed key
// would lose what earlier versions of the game saved under it.
#pragma once

namespace carrom::keys {

// The profile.
inline constexpr const char* kFirst = "First";  // 1 once the first-run profile is made
inline constexpr const char* kUserName = "UserName";
inline constexpr const char* kIconIndex = "IconIndex";
inline constexpr const char* kCoins = "Coins";
inline constexpr const char* kDailyRewardNext = "DailyRewardNext";        // when the next reward is due
inline constexpr const char* kRewardedVideoTimes = "RewardedVideoTimes";  // the rewarded videos paid for
// The store: equipped indexes and the unlocked rows as bit sets (bit i = row i).
inline constexpr const char* kStriker = "Striker";
inline constexpr const char* kPuck = "Puck";
inline constexpr const char* kUnlockedStrikers = "UnlockedStrikers";
inline constexpr const char* kUnlockedPucks = "UnlockedPucks";
// The computer's difficulty, following the player's record.
inline constexpr const char* kDifficulty = "Difficulty";
inline constexpr const char* kDifficultyStreak = "DifficultyStreak";
inline constexpr const char* kWin = "Win";
inline constexpr const char* kLoss = "Loss";
// A match to play again after the reload: its city, rules, opponent and the computer's striker.
inline constexpr const char* kAgain = "Again";
inline constexpr const char* kCity = "City";
inline constexpr const char* kGameMode = "GameMode";
inline constexpr const char* kNameOther = "NameOther";
inline constexpr const char* kIconInd = "IconInd";
inline constexpr const char* kAiStriker = "AiStriker";
inline constexpr const char* kGSCollider = "GSCollider";  // 1 once the match's first contact was made
// Settings and first-match help.
inline constexpr const char* kSoundOff = "SoundOff";
inline constexpr const char* kMusicOff = "MusicOff";
inline constexpr const char* kVibrationOff = "VibrationOff";
inline constexpr const char* kTipsSeen = "TipsSeen";
// Sign-in and payout.
inline constexpr const char* kSignInGuest = "SignInGuest";
inline constexpr const char* kUserEmail = "userEmail";
inline constexpr const char* kPaymentMethod = "payment_method";

}  // namespace carrom::keys

#pragma once
// Person-data words the Sim and pet panels' age meters, career pages and rewards tab read, beside
// those named with the object data's names.

namespace app::person_word {

inline constexpr int jobLevel = 57;          // the level of its job; 0 without one
inline constexpr int ageLength = 91;         // the days its current age lasts
inline constexpr int elderDays = 92;         // days an elder's meter counts beyond its age's length
inline constexpr int ageDays = 156;          // the days it has lived in its current age
inline constexpr int rewardScore = 161;      // a tenth of the points its rewards are bought with
inline constexpr int rewardLevelGoal = 217;  // the score its next reward level needs
inline constexpr int rewardLevelScore = 218; // the score it has toward that level

} // namespace app::person_word

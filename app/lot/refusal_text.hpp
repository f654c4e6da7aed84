#pragma once
// The reason shown at the cursor when the hand or a build tool refuses what the player asks, from
// the placement rules' result code and flag words, in the game's own words.

#include <functional>
#include <string>

namespace app {

// `words` gives the text of string `number` of the game's text table `table`.
std::string refusalText(const std::function<std::string(unsigned table, unsigned number)>& words, int code,
                        int firstFlags, int secondFlags);

} // namespace app

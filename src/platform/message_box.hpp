#pragma once
// Modal boxes, a small progress window and opening folders or pages, through SDL. None of them
// needs SDL to be started first; each reports when it couldn't be shown or done.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ts2::platform {

struct MessageButton {
    int id = 0;
    std::string text;
    bool returnKey = false;
    bool escapeKey = false;
};

// An information box without a parent window; the chosen button's id, `closedId` when it was
// closed without one, or nothing when it can't be shown.
std::optional<int> showMessageBox(const std::string& title, const std::string& message,
                                  const std::vector<MessageButton>& buttons, int closedId);

// A small window with two lines of text, a moving bar and a Cancel button, shown until `done`
// holds or the player cancels (Cancel, Escape or closing the window). Nothing when the window
// can't be made; else true when the player cancelled.
std::optional<bool> showProgressWindow(const std::string& title, const std::string& heading, const std::string& text,
                                       const std::function<bool()>& done);

// Opens a web address in the browser, or a folder in the file manager; false when it can't.
bool openAddress(const std::string& address);
bool openFolder(const std::filesystem::path& folder);

} // namespace ts2::platform

#pragma once
// Every box the report sender and the report dialogs show goes through one interface, so that
// tests answer them and none of them needs a display. Texts are UTF-8.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct DialogButton {
    int id = 0;
    // The label; a second line, after a line feed, is a note that explains the choice.
    std::string label;
};

// One modal box.
struct DialogBox {
    // The main instruction; empty for a plain message box.
    std::string title;
    std::string text;
    // Shown when the player asks for the details; may be empty.
    std::string details;
    std::vector<DialogButton> buttons;
    // The ids that Return and Escape choose; -1 for none.
    int returnButton = -1;
    int escapeButton = -1;
    // Called when the box is put on screen, or not at all when null.
    std::function<void()> onShown;
};

// The box shown while a report is being sent.
struct ProgressBox {
    std::string title;
    std::string text;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows the box until the player chooses; the chosen button's id, `cancelId` when it was
    // closed some other way, or nothing when it can't be shown.
    virtual std::optional<int> show(const DialogBox& box, int cancelId) = 0;
    // Shows the box with a Cancel button until `done` holds (checked a few times a second) or the
    // player cancels; `onCancel` runs at once when the player cancels before `done`. When the box
    // can't be shown it returns at once. True when the player cancelled.
    virtual bool showProgress(const ProgressBox& box, const std::function<bool()>& done,
                              const std::function<void()>& onCancel) = 0;
    // Open a folder in the file manager or an address in the browser; failures are not told.
    virtual void openFolder(const std::filesystem::path& folder) = 0;
    virtual void openAddress(const std::string& address) = 0;
};

// The program's own boxes (platform message boxes, the platform's opener).
Dialogs& systemDialogs();

// The question dialog: one button per label; the index of the chosen label from 0, or -1 when
// the box is closed otherwise or can't be shown.
int askDialog(Dialogs& dialogs, const std::string& instruction, const std::string& content,
              const std::vector<std::string>& labels);
int askDialog(const std::string& instruction, const std::string& content, const std::vector<std::string>& labels);

// Opening a folder or an address; nothing happens for an empty one.
void openFolder(Dialogs& dialogs, const std::filesystem::path& folder);
void openAddress(Dialogs& dialogs, const std::string& address);
void openFolder(const std::filesystem::path& folder);
void openAddress(const std::string& address);

} // namespace app

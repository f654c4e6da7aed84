/*
 * Puts the program's boxes on screen through the platform layer and turns the answers into plain
 * values. One shared Dialogs object without state of its own does the drawing; the functions that
 * take no Dialogs pass it to the overloads that do, so the player's boxes and a test's take the
 * same path. A question becomes a DialogBox with numbered buttons, and the id that comes back is
 * turned into an index again.
 */
#include "app/report/dialogs.hpp"

#include "diagnostics/issue_link.hpp"
#include "platform/message_box.hpp"

namespace app {

namespace {

// Label i gets the id 200 + i, well away from kAskClosed: a closed box gives 2 - 200 = -198, which
// can't be taken for a label.
constexpr int kFirstAskButton = 200;
constexpr int kAskClosed = 2;

// Platform message boxes show one line per button: the notes go into the message.
class SystemDialogs final : public Dialogs {
public:
    std::optional<int> show(const DialogBox& box, int cancelId) override {
        std::string message = box.title.empty() ? box.text : box.title + "\n\n" + box.text;
        std::string notes;
        std::vector<ts2::platform::MessageButton> buttons;
        for (const DialogButton& b : box.buttons) {
            // "Show files\nOpens the folder" becomes the button "Show files" and the note "Show
            // files: Opens the folder". Without a line feed `feed` is npos and the whole label is
            // kept.
            const std::size_t feed = b.label.find('\n');
            const std::string first = b.label.substr(0, feed);
            if (feed != std::string::npos) notes += "\n" + first + ": " + b.label.substr(feed + 1);
            buttons.push_back({b.id, first, b.id == box.returnButton, b.id == box.escapeButton});
        }
        // Each note starts with its own line feed, so this extra one leaves an empty line before
        // the first.
        if (!notes.empty()) message += "\n" + notes;
        if (!box.details.empty()) message += "\n\n" + box.details;
        // Has to run before the next call, which comes back only with the answer.
        if (box.onShown) box.onShown();
        return ts2::platform::showMessageBox("Orvane", message, buttons, cancelId);
    }

    bool showProgress(const ProgressBox& box, const std::function<bool()>& done,
                      const std::function<void()>& onCancel) override {
        // Cancel is acted on as soon as it is pressed; the box closes with it.
        bool cancelled = false;
        const auto shown = ts2::platform::showProgressWindow("Orvane", box.title, box.text, done);
        // `done` is asked once more because the work may end just as Cancel is pressed; such a
        // press doesn't count and `onCancel` stays uncalled.
        if (shown && *shown && !done()) {
            cancelled = true;
            onCancel();
        }
        return cancelled;
    }

    void openFolder(const std::filesystem::path& folder) override { ts2::platform::openFolder(folder); }
    void openAddress(const std::string& address) override { ts2::platform::openAddress(address); }
};

} // namespace

Dialogs& systemDialogs() {
    // Built on the first call and kept until the program ends, so the reference stays good.
    static SystemDialogs dialogs;
    return dialogs;
}

int askDialog(Dialogs& dialogs, const std::string& instruction, const std::string& content,
              const std::vector<std::string>& labels) {
    DialogBox box;
    box.title = instruction;
    box.text = ts2::crash::wrapText(content, 60);
    for (std::size_t i = 0; i < labels.size(); ++i)
        box.buttons.push_back({kFirstAskButton + static_cast<int>(i), labels[i]});
    const std::optional<int> answer = dialogs.show(box, kAskClosed);
    if (!answer) return -1;
    const int index = *answer - kFirstAskButton;
    // With two labels, 200 and 201 give 0 and 1; any other id gives -1, the same as a box that
    // couldn't be shown.
    return index >= 0 && index < static_cast<int>(labels.size()) ? index : -1;
}

int askDialog(const std::string& instruction, const std::string& content, const std::vector<std::string>& labels) {
    return askDialog(systemDialogs(), instruction, content, labels);
}

void openFolder(Dialogs& dialogs, const std::filesystem::path& folder) {
    // The open functions may be called with whatever the caller has, such as the empty address of
    // a build without an issue page.
    if (!folder.empty()) dialogs.openFolder(folder);
}

void openAddress(Dialogs& dialogs, const std::string& address) {
    if (!address.empty()) dialogs.openAddress(address);
}

void openFolder(const std::filesystem::path& folder) { openFolder(systemDialogs(), folder); }
void openAddress(const std::string& address) { openAddress(systemDialogs(), address); }

} // namespace app

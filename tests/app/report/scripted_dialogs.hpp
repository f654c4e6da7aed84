#pragma once
// A dialog host for tests: answers boxes from a script and notes what was shown and opened.

#include "app/report/dialogs.hpp"

#include <deque>
#include <string>
#include <vector>

namespace ts2::test {

class ScriptedDialogs final : public app::Dialogs {
public:
    // Answers in order: a button's id, or -1 for "can't be shown"; when the script runs out, the
    // box is closed without a button.
    std::deque<int> answers;
    // Whether the sending box is cancelled as soon as it is shown.
    bool cancelProgress = false;

    std::vector<app::DialogBox> shown;
    std::vector<app::ProgressBox> progress;
    std::vector<std::string> opened; // folders and addresses, in order
    int onShownCalls = 0;

    std::optional<int> show(const app::DialogBox& box, int cancelId) override {
        int answer = cancelId;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer == -1) return std::nullopt;
        shown.push_back(box);
        if (box.onShown) {
            ++onShownCalls;
            box.onShown();
        }
        return answer;
    }

    bool showProgress(const app::ProgressBox& box, const std::function<bool()>& done,
                      const std::function<void()>& onCancel) override {
        progress.push_back(box);
        if (cancelProgress && !done()) {
            onCancel();
            return true;
        }
        return false;
    }

    void openFolder(const std::filesystem::path& folder) override { opened.push_back("folder:" + folder.string()); }
    void openAddress(const std::string& address) override { opened.push_back(address); }

    // The label of a question box's button, by position.
    static std::string label(const app::DialogBox& box, std::size_t i) {
        return i < box.buttons.size() ? box.buttons[i].label : std::string("(none)");
    }
};

// The id of the question dialog's n-th button.
constexpr int askButton(int index) { return 200 + index; }

} // namespace ts2::test

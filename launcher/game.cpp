// Starting the game program beside the launcher, guarding its save folder, and watching it.
#include "launcher/launcher.hpp"

#include "content/save_folder.hpp"
#include "platform/name_key.hpp"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace launcher {

// Starts the game as a child process on a chosen install and save folder, and draws the panel that
// leads there. A press of Play goes through a scan for the original game, then play() with its
// reminder and neighborhood questions, then startGame() with the final checks. Questions are
// passed to the panel as flags and problems as the status text. The running child is held in the
// game member, which watchGame() must poll and clear before Play can be pressed again.
std::optional<std::string> pathArgument(const fs::path& path) {
    if (!ts2::paths::isUtf8(path.native())) return std::nullopt;
    return path.native();
}

// Probes the lock without waiting. The open never creates the file, so a folder without a lock
// file counts as free, as does one whose lock file can't be opened. Only a refused lock means in
// use; other flock errors don't.
bool saveFolderInUse(const fs::path& folder) {
    const fs::path n = ts2::paths::normalize(folder);
    if (n.empty()) return false;
    const int fd = ::open(ts2::paths::lockFilePath(n).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A game program holds an exclusive lock while it plays; a shared one can't be had then.
    const bool inUse = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops the shared lock, if taken, at once
    return inUse;
}

// Accepts sims2.exe, or sims2 followed by ep or sp, one or two digits and .exe, in any ASCII case.
bool isGameExeName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "sims2.exe") return true;
    // The shortest numbered name, such as sims2ep1.exe, has 12 characters. With 11 there would be
    // no digit after ep or sp.
    if (lower.size() <= 11 || lower.compare(0, 5, "sims2") != 0 || lower.compare(lower.size() - 4, 4, ".exe") != 0)
        return false;
    // Nine characters are fixed: five in front and four behind. For sims2ep9.exe that leaves 12 -
    // 9 = 3, so the middle is "ep9".
    const std::string middle = lower.substr(5, lower.size() - 9);
    if (middle.size() > 4 || (middle.compare(0, 2, "ep") != 0 && middle.compare(0, 2, "sp") != 0)) return false;
    for (std::size_t i = 2; i < middle.size(); ++i)
        if (middle[i] < '0' || middle[i] > '9') return false;
    return true;
}

// Checks two names per process, because either may be the one that shows the Windows program. A
// process that ends during the scan leaves its strings empty, which match nothing.
bool gameIsRunning() {
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        // Processes are the entries of /proc with all-digit names; the rest, such as "self", are
        // skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string comm;
        {
            // Linux cuts this name to 15 characters. The longest accepted name, such as
            // sims2ep10.exe, has 13, so it fits whole.
            std::ifstream in(it->path() / "comm");
            std::getline(in, comm);
        }
        if (isGameExeName(comm)) return true;
        // Wine shows the Windows program as argv[0], a Windows or a Unix path.
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        std::string argv0;
        // The arguments in cmdline are separated by NUL bytes, so this reads just the first and
        // keeps any spaces in it.
        std::getline(in, argv0, '\0');
        const std::size_t cut = argv0.find_last_of("/\\");
        if (isGameExeName(cut == std::string::npos ? argv0 : argv0.substr(cut + 1))) return true;
    }
    return false;
}

// The first element is the program itself, the second the install folder. Each element reaches the
// game as one argument with no shell between, so paths with spaces need no quotes. An empty
// renderer and "gl2" both add no option.
std::vector<std::string> gameArguments(const std::string& program, const std::string& install,
                                       const std::string& saveFolder, bool addNeighborhoods,
                                       const std::string& renderer, bool smoothFollow, bool smoothLotSkirts,
                                       bool softSkinLight, bool smoothSims, bool noGameTips) {
    std::vector<std::string> args{program, install, "--menu", "--user", saveFolder};
    if (addNeighborhoods) args.emplace_back("--add-neighborhoods");
    if (!renderer.empty() && renderer != "gl2") {
        args.emplace_back("--renderer");
        args.push_back(renderer);
    }
    if (smoothFollow) args.emplace_back("--smooth-follow");
    if (smoothLotSkirts) args.emplace_back("--smooth-lot-skirts");
    if (softSkinLight) args.emplace_back("--soft-skin-light");
    if (smoothSims) args.emplace_back("--smooth-sims");
    if (noGameTips) args.emplace_back("--no-game-tips");
    return args;
}

// Returns a process the caller must release with SDL_DestroyProcess, or null with the reason in
// status. On success status is left as it was.
SDL_Process* startGameProcess(const fs::path& install, const fs::path& saveFolder, bool addNeighborhoods,
                              const std::string& renderer, bool smoothFollow, bool smoothLotSkirts, bool softSkinLight,
                              bool smoothSims, bool noGameTips, std::string& status) {
    // SDL owns this string, so it isn't freed here.
    const char* base = SDL_GetBasePath();
    if (!base) {
        status = SDL_GetError();
        return nullptr;
    }
    const auto folder = pathFromUtf8(base);
    if (!folder) {
        status = "The launcher's own folder has a name the game can't be started from.";
        return nullptr;
    }
    const fs::path program = *folder / "orvane";
    std::error_code ec;
    if (!fs::is_regular_file(program, ec)) {
        status = "orvane isn't beside the launcher (" + displayName(program) + ").";
        return nullptr;
    }
    const auto p = pathArgument(program), i = pathArgument(install), s = pathArgument(saveFolder);
    if (!p || !i || !s) {
        status = "A folder has a name the game can't be given. Rename it, or choose another folder.";
        return nullptr;
    }
    const auto args = gameArguments(*p, *i, *s, addNeighborhoods, renderer, smoothFollow, smoothLotSkirts,
                                    softSkinLight, smoothSims, noGameTips);
    // These pointers borrow from args, which must stay alive and unchanged until the process is
    // created. SDL finds the end of the list by the null.
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    SDL_Process* process = SDL_CreateProcess(argv.data(), false);
    if (!process) status = SDL_GetError();
    return process;
}

// Asks at most one question per call and returns; the popup's button then carries on. A folder
// with a problem skips the questions, since startGame() finds the same problem and reports it.
void Launcher::play() {
    if (!hasSaveFolderChoice()) return;
    const auto& install = installs[chosenInstall];
    const fs::path& folder = install.saveFolders[chosenSaveFolder];
    const auto problem = ts2::paths::saveFolderProblem(folder, install.folder);
    if (!problem) {
        const int state = ts2::paths::folderState(folder);
        if (!backupReminderSeen && (state == 1 || state == 2)) {
            openBackupReminder = true;
            return;
        }
        if (ts2::paths::hasNoNeighborhoods(folder)) {
            openNoNeighborhoods = true;
            return;
        }
    }
    startGame(false);
}

// Repeats the folder check because the popups call this directly, and the folder may have changed
// while one was open. The game member must be null on entry, as it is overwritten; the panel's
// disabled button sees to that.
void Launcher::startGame(bool addNeighborhoods) {
    if (!hasSaveFolderChoice()) return;
    status.clear();
    const auto& install = installs[chosenInstall];
    const fs::path folder = install.saveFolders[chosenSaveFolder];
    if (auto problem = ts2::paths::saveFolderProblem(folder, install.folder)) {
        status = *problem;
        return;
    }
    if (saveFolderInUse(folder)) {
        status = "Orvane is already playing with this save folder.";
        return;
    }
    const std::string r = renderer == "gl2" ? std::string() : renderer;
    game = startGameProcess(install.folder, folder, addNeighborhoods, r, smoothFollow, smoothLotSkirts, softSkinLight,
                            smoothSims, noGameTips, status);
    saveFolderStatus.clear();
}

// Meant to be called again and again: the wait doesn't block and returns false while the game
// runs. Destroying the handle frees SDL's record of the process, and clearing the member enables
// Play again.
void Launcher::watchGame() {
    if (!game) return;
    int code = 0;
    if (!SDL_WaitProcess(game, false, &code)) return;
    SDL_DestroyProcess(game);
    game = nullptr;
    saveFolderStatus.clear();
    // SDL reports death by a signal as a negative number, so a segmentation fault shows as -11.
    if (code != 0) status = "Orvane stopped with exit code " + std::to_string(code) + ".";
}

namespace {

// Applies to the next window begun, so it must come right before BeginPopupModal. A height of 0
// fits the content.
void beginCentredPopup(float width) {
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

} // namespace

// Takes the place of EndPopup, so call it only where BeginPopupModal returned true. The close must
// come first, while the popup is still the current one.
void endPopupClosingOnEscape() {
    // Dear ImGui's modal popups ignore Esc; the launcher's close on it like Cancel.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void Launcher::drawPlayPanel(const Fonts& fonts) {
    ImGui::Separator();
    const bool canPlay = chosenInstall >= 0 && chosenInstall < static_cast<int>(installs.size()) &&
                         usable(installs[chosenInstall].check) && chosenSaveFolder >= 0;
    const float fs = ImGui::GetFontSize();
    const float b = fonts.heading ? fonts.heading->FontSize : fs;
    const ImVec2 size(6 * b, 2 * b);
    const ImVec2 start = ImGui::GetCursorPos();
    const float room = ImGui::GetContentRegionAvail().x;
    // Holds the width the row needs: the button, plus the running text and its gap when shown.
    playRowWidth = 6 * b;
    if (game) {
        // Centres the text line on the button's height. With b = 30 and fs = 18 it moves down (60
        // - 18) / 2 = 21.
        ImGui::SetCursorPosY(start.y + (2 * b - fs) / 2);
        ImGui::TextUnformatted("Orvane is running.");
        playRowWidth += ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize("Orvane is running.").x;
        ImGui::SameLine();
    }
    // Puts the button at the right edge, or at the left start when the room is narrower than the
    // button.
    ImGui::SetCursorPos(ImVec2(std::max(start.x, start.x + room - 6 * b), start.y));
    ImGui::BeginDisabled(!canPlay || game != nullptr);
    if (fonts.heading) ImGui::PushFont(fonts.heading);
    const bool pressed = ImGui::Button("Play", size);
    if (fonts.heading) ImGui::PopFont();
    ImGui::EndDisabled();
    if (pressed) {
        if (gameIsRunning()) ImGui::OpenPopup("The Sims 2 is open");
        else play();
    }
    // Opened here rather than in play(), because play() can run inside another popup, where the
    // name would give a different ID. A flag set further down is picked up on the next frame.
    if (openBackupReminder) {
        ImGui::OpenPopup("Back up your saves");
        openBackupReminder = false;
    }
    if (openNoNeighborhoods) {
        ImGui::OpenPopup("No neighborhoods");
        openNoNeighborhoods = false;
    }
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize;
    beginCentredPopup(22 * b);
    if (ImGui::BeginPopupModal("The Sims 2 is open", nullptr, flags)) {
        ImGui::TextWrapped("The original game is open. If it uses the same save folder, close it first. Two games "
                           "saving to one folder can damage your saves.");
        ImGui::Spacing();
        if (ImGui::Button("Play anyway")) {
            play();
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
        endPopupClosingOnEscape();
    }
    beginCentredPopup(22 * b);
    if (ImGui::BeginPopupModal("Back up your saves", nullptr, flags)) {
        ImGui::TextWrapped("Orvane is early, unfinished software. Before you play with a save folder that holds your "
                           "saves, copy it somewhere safe, or make a new save folder for Orvane with New save folder.");
        ImGui::Spacing();
        ImGui::TextDisabled("This reminder shows once.");
        ImGui::Spacing();
        if (ImGui::Button("Play")) {
            // Must be set before play(), which would otherwise ask for the same reminder again.
            backupReminderSeen = true;
            play();
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
        endPopupClosingOnEscape();
    }
    beginCentredPopup(22 * b);
    if (ImGui::BeginPopupModal("No neighborhoods", nullptr, flags)) {
        ImGui::TextWrapped("This save folder has no neighborhoods. Add the ones your install ships? The other files in "
                           "the folder stay as they are.");
        ImGui::Spacing();
        if (ImGui::Button("Add neighborhoods")) {
            startGame(true);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Play without")) {
            startGame(false);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
        endPopupClosingOnEscape();
    }
    // The "%s" keeps percent signs in a message, such as one from a folder name, from being read
    // as formats.
    if (!status.empty()) ImGui::TextWrapped("%s", status.c_str());
}

} // namespace launcher

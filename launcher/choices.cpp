// The launcher's lists of installs and save folders and the player's choice in them.
#include "launcher/launcher.hpp"

#include "content/path_prefix.hpp"
#include "content/save_folder.hpp"

#include <SDL3/SDL.h>

#include <algorithm>

namespace launcher {

// Compares the text first and asks the file system only when that differs, so a link and its
// target count as the same folder. The error_code form keeps equivalent from throwing; a path that
// doesn't exist then simply doesn't match.
bool samePath(const fs::path& a, const fs::path& b) {
    if (samePathText(a, b)) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Two paths are the same when each is a prefix of the other; a one-way test would also accept a
// parent folder.
bool containsPath(const std::vector<fs::path>& list, const fs::path& path) {
    for (const auto& p : list)
        if (ts2::content::hasPathPrefix(p, path) && ts2::content::hasPathPrefix(path, p)) return true;
    return false;
}

int Launcher::firstUsableInstall() const {
    for (std::size_t i = 0; i < installs.size(); ++i)
        if (usable(installs[i].check)) return static_cast<int>(i);
    return -1;
}

void Launcher::applySettings(const Settings& settings) {
    applySettings(settings, findInstalls(), launcher::eaGamesFolder());
}

// Rebuilds the lists and the choice from stored settings. Installs must come before save folders,
// because addSaveFolder only adds to the installs already listed.
void Launcher::applySettings(const Settings& settings, std::vector<Install> found, const fs::path& eaGames) {
    installs = std::move(found);
    for (const auto& p : settings.addedInstalls) addInstall(p);
    eaGamesFolder = eaGames;
    for (const auto& p : saveFoldersOf(eaGamesFolder)) addSaveFolder(p);
    for (const auto& p : settings.addedSaveFolders) {
        addSaveFolder(p);
        // addInstall records the player's installs itself, but addSaveFolder keeps no such record,
        // so it is made here for currentSettings to store.
        addedSaveFolders.push_back(p);
    }
    chosenInstall = -1;
    chosenSaveFolder = -1;
    // A remembered install is chosen again even if it is no longer usable; only when it isn't in
    // the list does the first usable one take its place.
    if (!settings.install.empty())
        for (std::size_t i = 0; i < installs.size(); ++i)
            if (samePath(installs[i].folder, settings.install)) chosenInstall = static_cast<int>(i);
    if (chosenInstall < 0) chosenInstall = firstUsableInstall();
    if (chosenInstall >= 0) {
        const auto& folders = installs[chosenInstall].saveFolders;
        // The first folder is the fallback, and stays chosen when the remembered one isn't found.
        chosenSaveFolder = folders.empty() ? -1 : 0;
        if (!settings.saveFolder.empty())
            for (std::size_t i = 0; i < folders.size(); ++i)
                if (samePath(folders[i], settings.saveFolder)) chosenSaveFolder = static_cast<int>(i);
    }
    backupReminderSeen = settings.backupReminderSeen;
    renderer = settings.renderer == "gl2" ? std::string() : settings.renderer;
    smoothFollow = settings.smoothFollow;
    smoothLotSkirts = settings.smoothLotSkirts;
    softSkinLight = settings.softSkinLight;
    smoothSims = settings.smoothSims;
    noGameTips = settings.noGameTips;
    // Taken from the state just applied rather than from the settings passed in, so any fallback
    // choice made above is part of it.
    lastSaved = currentSettings();
}

Settings Launcher::currentSettings() const {
    Settings s;
    // With no valid choice the paths stay empty, which applySettings reads as nothing remembered.
    if (chosenInstall >= 0 && chosenInstall < static_cast<int>(installs.size())) {
        const auto& install = installs[chosenInstall];
        s.install = install.folder;
        if (chosenSaveFolder >= 0 && chosenSaveFolder < static_cast<int>(install.saveFolders.size()))
            s.saveFolder = install.saveFolders[chosenSaveFolder];
    }
    s.addedInstalls = addedInstalls;
    s.addedSaveFolders = addedSaveFolders;
    s.backupReminderSeen = backupReminderSeen;
    s.renderer = renderer;
    s.smoothFollow = smoothFollow;
    s.smoothLotSkirts = smoothLotSkirts;
    s.softSkinLight = softSkinLight;
    s.smoothSims = smoothSims;
    s.noGameTips = noGameTips;
    return s;
}

// Returns the index of the install, adding it only if no listed folder is the same. Unusable
// folders are added too; callers look at check.
int Launcher::addInstall(const fs::path& path) {
    for (std::size_t i = 0; i < installs.size(); ++i)
        if (samePath(installs[i].folder, path)) return static_cast<int>(i);
    Install install;
    install.edition = 2;
    install.folder = path;
    // Save folders are offered under every install, so a new one takes over the list of the first.
    if (!installs.empty()) install.saveFolders = installs.front().saveFolders;
    install.check = ts2::paths::findStagedDownloads(path);
    installs.push_back(std::move(install));
    addedInstalls.push_back(path);
    return static_cast<int>(installs.size()) - 1;
}

// Adds the folder to each install that lacks it, then returns its index in the chosen install's
// list, or -1 when no install is chosen.
int Launcher::addSaveFolder(const fs::path& path) {
    for (auto& install : installs) {
        bool known = false;
        for (const auto& f : install.saveFolders) known = known || samePath(f, path);
        if (!known) install.saveFolders.push_back(path);
    }
    if (chosenInstall < 0) return -1;
    const auto& folders = installs[chosenInstall].saveFolders;
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (samePath(folders[i], path)) return static_cast<int>(i);
    return -1;
}

void Launcher::removeInstall(int index) {
    if (index < 0 || index >= static_cast<int>(installs.size())) return;
    // A copy, because the entry it comes from is erased below.
    const fs::path folder = installs[index].folder;
    std::erase_if(addedInstalls, [&](const fs::path& p) { return samePath(p, folder); });
    installs.erase(installs.begin() + index);
    // The choice is an index, so it has to follow the erase: with 3 chosen, removing 1 makes it 2.
    // Removing the chosen install itself falls back to the first usable one and its first save
    // folder.
    if (index == chosenInstall) {
        chosenInstall = firstUsableInstall();
        chosenSaveFolder = chosenInstall >= 0 && !installs[chosenInstall].saveFolders.empty() ? 0 : -1;
    } else if (index < chosenInstall) {
        --chosenInstall;
    }
    saveFolderStatus.clear();
}

void Launcher::removeSaveFolder(const fs::path& path) {
    // Kept as a path because erasing shifts the indexes: with folder 2 chosen, removing folder 0
    // leaves the same folder at 1. If the chosen folder is the one removed, the choice falls back
    // to the first.
    std::optional<fs::path> remembered;
    if (hasSaveFolderChoice()) remembered = installs[chosenInstall].saveFolders[chosenSaveFolder];
    auto same = [&](const fs::path& p) { return samePath(p, path); };
    std::erase_if(addedSaveFolders, same);
    for (auto& install : installs) std::erase_if(install.saveFolders, same);
    if (chosenInstall >= 0) {
        const auto& folders = installs[chosenInstall].saveFolders;
        chosenSaveFolder = folders.empty() ? -1 : 0;
        if (remembered)
            for (std::size_t i = 0; i < folders.size(); ++i)
                if (samePathText(folders[i], *remembered)) chosenSaveFolder = static_cast<int>(i);
    }
}

// The tests run in order, so the chosen install is only looked up once its index is known to be in
// range.
bool Launcher::hasSaveFolderChoice() const {
    return chosenInstall >= 0 && chosenInstall < static_cast<int>(installs.size()) && chosenSaveFolder >= 0 &&
           chosenSaveFolder < static_cast<int>(installs[chosenInstall].saveFolders.size());
}

namespace {

// A null list means the dialog failed and an empty one that it was cancelled; both reset mode and
// leave chosen unset. Exceptions stop here because the caller is SDL's C code. On success mode
// stays, so that takeChosenFolder knows what the folder is for.
void noteFolderChoice(FolderDialog& dialog, const char* const* fileList) {
    std::lock_guard lock(dialog.mutex);
    if (fileList && fileList[0]) {
        try {
            dialog.chosen = std::string(fileList[0]);
            return;
        } catch (...) {}
    }
    dialog.mode = 0;
}

} // namespace

void onFolderChosen(void* userData, const char* const* fileList, int /*filter*/) {
    noteFolderChoice(*static_cast<FolderDialog*>(userData), fileList);
    // The dialog answers on its own thread; an event wakes the window's loop to draw the choice.
    SDL_Event wake{};
    wake.type = SDL_EVENT_USER;
    SDL_PushEvent(&wake);
}

void Launcher::chooseFolder(SDL_Window* window, int mode) {
    {
        // The lock ends before the dialog opens, since the callback takes the same mutex and could
        // otherwise deadlock if it were called at once.
        std::lock_guard lock(folderDialog.mutex);
        folderDialog.mode = mode;
        folderDialog.chosen.reset();
    }
    SDL_ShowOpenFolderDialog(onFolderChosen, &folderDialog, window, nullptr, false);
}

// Called on the window's side to pick up the dialog's answer; without one it changes nothing. Mode
// 1 adds and chooses an install, mode 2 a save folder.
void Launcher::takeChosenFolder() {
    std::string text;
    int mode = 0;
    {
        // The answer is moved out and cleared under the lock, so it is handled once and the slower
        // folder checks run without holding up the dialog's thread.
        std::lock_guard lock(folderDialog.mutex);
        if (!folderDialog.chosen) return;
        text = std::move(*folderDialog.chosen);
        mode = folderDialog.mode;
        folderDialog.chosen.reset();
        folderDialog.mode = 0;
    }
    const auto path = pathFromUtf8(text);
    if (!path) {
        status = "That folder's name can't be read.";
        return;
    }
    status.clear();
    if (mode == 1) {
        chosenInstall = addInstall(*path);
        const auto& install = installs[chosenInstall];
        // An unusable install is still added and chosen; the status line tells the player what is
        // wrong with it.
        if (!usable(install.check)) status = displayName(*path) + ": " + installProblemText(install.check) + ".";
        chosenSaveFolder = install.saveFolders.empty() ? -1 : 0;
        saveFolderStatus.clear();
    } else if (mode == 2) {
        // A save folder is checked against the chosen install and indexed in its list, so without
        // an install there is nothing to do.
        if (chosenInstall < 0) return;
        if (auto problem = ts2::paths::saveFolderProblem(*path, installs[chosenInstall].folder)) {
            status = displayName(*path) + ": " + *problem;
            return;
        }
        chosenSaveFolder = addSaveFolder(*path);
        // Recorded once only, so choosing the same folder again doesn't store it twice.
        if (!std::any_of(addedSaveFolders.begin(), addedSaveFolders.end(),
                         [&](const fs::path& p) { return samePath(p, *path); }))
            addedSaveFolders.push_back(*path);
    }
}

} // namespace launcher

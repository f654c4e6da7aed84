// Sets up a new save folder from an install, as the game program does on its first start with
// that folder: the folder is claimed, an interrupted save or set-up is recovered, and the
// folder is filled from the install's shipped content.

#include "content/save_folder.hpp"
#include "content/save_folder_setup.hpp"
#include "content/save_journal.hpp"
#include "platform/command_line.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
    ts2::platform::CommandLine command("orvane-setup-save", "orvane-setup-save INSTALL SAVE",
                                       "Sets up a new save folder from an install.");
    std::string installText, saveText;
    command.requireFolder(command.app().add_option("INSTALL", installText, "The game's install folder")->required(),
                          "install");
    command.app().add_option("SAVE", saveText, "The save folder to make")->required();
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        const std::filesystem::path install = installText, save = saveText;
        std::filesystem::create_directories(save);
        ts2::paths::SaveFolder claim(save);
        if (claim.held) ts2::content::recoverSaveFolderAtStartUp(claim);
        if (!claim.held) {
            fmt::print(stderr, "orvane-setup-save: {}\n",
                       claim.problem.empty() ? "the save folder is in use" : claim.problem);
            return 1;
        }
        const auto result = ts2::content::setUpSaveFolder(install, claim);
        if (!result.problem.empty()) {
            fmt::print(stderr, "orvane-setup-save: {}\n", result.problem);
            return 1;
        }
        fmt::print("save folder {}: {} files, {} bytes copied from the install\n", save.string(), result.files,
                   result.bytes);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-setup-save: %s\n", e.what());
        return 1;
    }
}

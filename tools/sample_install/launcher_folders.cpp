// What the launcher finds in the sample: the Wine prefix's Documents (a link to sample/documents,
// as Wine makes it) with the game's save folder and a launcher save folder in its EA Games, and
// a Steam root whose library names a second install.
#include "sample_install.hpp"

#include <fstream>

namespace fs = std::filesystem;

namespace sample {

namespace {

void linkOnce(const fs::path& target, const fs::path& at) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(at, ec))) return;
    fs::create_directories(at.parent_path());
    fs::create_directory_symlink(target, at);
}

} // namespace

void writeLauncherFolders(const SampleInstall& s) {
    const fs::path documents = s.root / "documents";
    const fs::path eaGames = documents / "EA Games";
    writeText(eaGames / "The Sims 2" / "Neighborhoods" / "N001" / "N001_Neighborhood.package.txt", "a stand-in\n");
    fs::create_directories(eaGames / "The Sims 2 Orv - 1");
    // Wine links the user's Documents to the home's; the launcher's home has it the same way.
    linkOnce("../../../../documents", s.root / "wineprefix" / "drive_c" / "users" / "player" / "Documents");
    linkOnce("../documents", s.root / "home" / "Documents");

    const fs::path steam = s.root / "home" / ".steam" / "steam";
    const fs::path library = fs::absolute(s.root / "steamlibrary");
    writeText(steam / "steamapps" / "libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                  fs::absolute(steam).lexically_normal().string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                  library.lexically_normal().string() +
                  "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"3314070\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
    writeText(library / "steamapps" / "appmanifest_3314070.acf",
              "\"AppState\"\n{\n\t\"appid\"\t\t\"3314070\"\n\t\"name\"\t\t\"The Sims 2 Legacy Collection\"\n"
              "\t\"installdir\"\t\t\"The Sims 2 Legacy\"\n}\n");
    const fs::path second =
        library / "steamapps" / "common" / "The Sims 2 Legacy" / "Base" / "TSData" / "Res" / "Objects";
    fs::create_directories(second);
    fs::copy_file(s.install / "TSData" / "Res" / "Objects" / "objects.package", second / "objects.package",
                  fs::copy_options::overwrite_existing);
}

} // namespace sample

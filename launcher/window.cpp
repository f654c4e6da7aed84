// The launcher window's sections: Game, Save folder, Graphics and the New save folder dialog.
#include "launcher/launcher.hpp"

#include "content/save_folder.hpp"
#include "platform/utf8_name.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace launcher {
namespace {

// Draws the launcher's whole content afresh each frame and measures it on the way. Launcher::draw
// runs the panels, which change the launcher's choices directly when a control is used, then the
// play row, then the save. Column widths and section heights measured in one frame decide the
// layout of the next, so a change takes more than one frame to settle. The frame loop sets
// maxWidth before draw and reads wantedWidth and wantedHeight after it to size the window. Paths
// are shortened to the column's right edge, and folder status texts are kept between frames.
constexpr std::string_view kRendererName = "Automatic (Vulkan)";

// A null heading font leaves the text in the current font. Push and pop share the same test so
// that the font stack stays balanced.
void heading(const Fonts& fonts, const char* text) {
    if (fonts.heading) ImGui::PushFont(fonts.heading);
    ImGui::SeparatorText(text);
    if (fonts.heading) ImGui::PopFont();
}

// Takes a copy under the lock, so the mode may have changed by the time the caller looks at it.
// The panels use it only to grey out their folder buttons while it isn't 0.
int folderDialogMode(FolderDialog& dialog) {
    std::lock_guard lock(dialog.mutex);
    return dialog.mode;
}

} // namespace

// The first match wins, so the order matters: an install whose base game is found but which is
// still downloading reads "Still downloading", not "Ready".
std::string installProblemText(const InstallCheck& c) {
    if (c.tooManyEntries) return "Not a game folder (too many files)";
    if (c.stillDownloading) return "Still downloading";
    if (c.baseGameFound) return "Ready";
    if (c.baseGameLinkBroken) return "Base/TSData/Res/Objects/objects.package is a broken link";
    if (c.walkFailed) return "Part of this folder can't be read";
    return "Base/TSData/Res/Objects/objects.package is missing";
}

// An empty result means there is nothing to say, and the panel then draws no line. It looks at the
// disk, which is why drawSaveFolderPanel keeps the text instead of asking every frame.
std::string saveFolderStatusText(const fs::path& folder, const fs::path& install) {
    if (auto problem = ts2::paths::saveFolderProblem(folder, install)) return *problem;
    switch (ts2::paths::folderState(folder)) {
    case 0: {
        if (ts2::paths::isGameSaveFolder(folder)) {
            std::error_code ec;
            // State 0 covers an empty folder and an absent one, and this tells them apart. With an
            // error code passed, a failed look counts as absent rather than throwing.
            if (fs::exists(folder, ec))
                return "Empty. Start the original game once to set it up, or choose another folder.";
            return "Doesn't exist yet. Start the original game once to make it, or choose another folder.";
        }
        return "Empty. Orvane adds what your install ships for a new save on its first start.";
    }
    case 2: return "Leads to another folder. Orvane plays with it as it is and adds nothing to it.";
    case 1:
        if (ts2::paths::hasNoNeighborhoods(folder))
            return "Has no neighborhoods. Orvane asks before adding the ones your install ships.";
        return {};
    default: return "Not a folder Orvane can use.";
    }
}

std::string displayName(const fs::path& path) { return ts2::utf8Name(path); }

// Keeps a third of the characters at the front and the rest at the end, where paths differ most.
// starts holds the byte offset of each character, so no UTF-8 sequence is cut. With ten letters
// "abcdefghij" and kept 7, head is 2 and tail is 5: "ab...fghij".
std::string elideAt(const std::string& text, const std::vector<std::size_t>& starts, std::size_t kept) {
    const std::size_t n = starts.size();
    kept = std::min(kept, n);
    const std::size_t head = kept / 3;
    const std::size_t tail = kept - head;
    std::string out = text.substr(0, head < n ? starts[head] : text.size());
    out += "...";
    if (tail > 0) out += text.substr(starts[n - tail]);
    return out;
}

// Finds by bisection the most characters that fit. That works because one more kept character
// lengthens either the head or the tail by one and never shortens the other. If even "..." is too
// wide, it is returned all the same.
std::string elidePath(const std::string& text, float width) {
    if (width >= ImGui::CalcTextSize(text.c_str()).x) return text;
    std::vector<std::size_t> starts;
    // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t n = starts.size();
    // The full text is already known not to fit, so at least one character is left out.
    std::size_t lo = 0, hi = n < 2 ? 0 : n - 1;
    while (lo < hi) {
        // Rounded up so that the search ends: with lo 3 and hi 4, rounding down would give 3 again
        // and lo would never move.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (width >= ImGui::CalcTextSize(elideAt(text, starts, mid).c_str()).x) lo = mid;
        else hi = mid - 1;
    }
    return elideAt(text, starts, lo);
}

// The text goes through "%s" or unformatted, so a percent sign in a folder name is drawn as it is.
// The full path is offered as a tooltip only when the shown one was shortened.
void drawPathText(const fs::path& path, float width, bool disabled) {
    const std::string full = displayName(path);
    const std::string shown = elidePath(full, width);
    if (disabled) ImGui::TextDisabled("%s", shown.c_str());
    else ImGui::TextUnformatted(shown.c_str());
    if (shown != full) ImGui::SetItemTooltip("%s", full.c_str());
}

// Draws nothing and returns false unless the path is in the list. The ID "remove" is the same on
// each row, so the caller must have pushed an ID of its own for the row.
bool removeButton(const std::vector<fs::path>& list, const fs::path& path, float rightEdge) {
    if (!containsPath(list, path)) return false;
    ImGui::SameLine();
    const float s = ImGui::GetFrameHeight();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    // Aligned to the column's right edge, but never moved left over what the row already holds.
    ImGui::SetCursorScreenPos(ImVec2(std::max(cursor.x, rightEdge - s), cursor.y));
    const bool pressed = ImGui::InvisibleButton("remove", ImVec2(s, s));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::SetItemTooltip("Remove from the list");
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p0 = ImGui::GetItemRectMin();
    if (hovered)
        draw->AddRectFilled(p0, ImVec2(p0.x + s, p0.y + s), ImGui::GetColorU32(ImGuiCol_ButtonHovered),
                            ImGui::GetStyle().FrameRounding);
    // The cross is inset by a third on each side: for a 34 pixel button it runs from about 11 to
    // 23.
    const float i = 0.33f * s;
    const ImU32 colour = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    const float thickness = std::max(ImGui::GetFontSize() / 12.0f, 1.0f);
    draw->AddLine(ImVec2(p0.x + i, p0.y + i), ImVec2(p0.x + s - i, p0.y + s - i), colour, thickness);
    draw->AddLine(ImVec2(p0.x + i, p0.y + s - i), ImVec2(p0.x + s - i, p0.y + i), colour, thickness);
    return pressed;
}

// Inside this function fs is the font size and hides the fs namespace.
void Launcher::draw(SDL_Window* window, const Fonts& fonts) {
    takeChosenFolder();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fs = ImGui::GetFontSize();
    const float avail = ImGui::GetContentRegionAvail().y - playRowHeight - style.ItemSpacing.y;
    // Height 0 lets the child fill the window until the content has been measured. After that it
    // is as tall as its content, or scrolls when the room is less: content 500 with 300 available
    // gives 300. With a 20 pixel font it doesn't go below 80 for lack of room.
    const float h = sectionsHeight > 0 ? std::min(sectionsHeight, std::max(avail, 4 * fs)) : 0.0f;
    ImGui::BeginChild("sections", ImVec2(0, h));
    // Between 12 and 30 font sizes wide, so 240 to 600 pixels with a 20 pixel font.
    const float cw = std::max(12 * fs, std::min(maxWidth - 2 * style.WindowPadding.x - style.ScrollbarSize, 30 * fs));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(fs, 0));
    // Side by side only once a one-column frame has measured the left column and both fit. With
    // font size 20, columns of 600 and 420, padding 24 and a scrollbar of 14, maxWidth must be at
    // least 1122. The table is begun last, so EndTable is due exactly when this is true.
    const bool two =
        leftColumnWidth > 0 &&
        maxWidth >= 2 * fs + leftColumnWidth + rightColumnWidth + 2 * style.WindowPadding.x + style.ScrollbarSize &&
        ImGui::BeginTable("columns", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX);
    ImGui::PopStyleVar();
    float contentRight = 0;
    if (two) {
        ImGui::TableNextColumn();
        drawChoiceColumn(window, fonts, cw);
        ImGui::TableNextColumn();
        drawGraphicsPanel(fonts);
        ImGui::EndTable();
    } else {
        drawChoiceColumn(window, fonts, cw);
        // The column ends as a group, so the last item's rectangle is that of the whole column.
        contentRight = std::max(contentRight, ImGui::GetItemRectMax().x);
        ImGui::Spacing();
        drawGraphicsPanel(fonts);
        contentRight = std::max(contentRight, ImGui::GetItemRectMax().x);
    }
    // The cursor position counts scrolled content too, so this is the full height even while the
    // child shows part of it. The spacing after the last item is taken off.
    sectionsHeight = ImGui::GetCursorPosY() - style.ItemSpacing.y;
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    const float sb = child->ScrollbarY ? style.ScrollbarSize : 0.0f;
    if (two) {
        // Includes one side's window padding; the frame loop adds the other.
        wantedWidth = 2 * fs + leftColumnWidth + style.WindowPadding.x + rightColumnWidth + sb;
    } else {
        // Screen coordinates, turned into a width by subtracting the viewport's left edge below.
        const float reached = std::max(contentRight, child->DC.CursorMaxPos.x);
        wantedWidth = reached - ImGui::GetMainViewport()->WorkPos.x + style.WindowPadding.x + sb;
    }
    ImGui::EndChild();
    const float y0 = ImGui::GetCursorPosY();
    drawPlayPanel(fonts);
    playRowHeight = ImGui::GetCursorPosY() - y0 - style.ItemSpacing.y;
    wantedHeight = sectionsHeight + style.ItemSpacing.y + playRowHeight;
    // Comes last, after this frame's controls have had their effect.
    saveIfChanged();
}

void Launcher::drawChoiceColumn(SDL_Window* window, const Fonts& fonts, float cw) {
    // Set before the panels run, since they align their remove buttons and shorten paths to it. It
    // is a screen position, while the wrap position below is relative to the window.
    leftColumnRight = ImGui::GetCursorScreenPos().x + cw;
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + cw);
    drawInstallPanel(window, fonts);
    ImGui::Spacing();
    drawSaveFolderPanel(window, fonts);
    ImGui::PopTextWrapPos();
    // Holds the column at full width when its texts are short, so the measured width doesn't
    // shrink with them.
    ImGui::Dummy(ImVec2(cw, 0));
    ImGui::EndGroup();
    leftColumnWidth = ImGui::GetItemRectSize().x;
}

void Launcher::drawInstallPanel(SDL_Window* window, const Fonts& fonts) {
    heading(fonts, "Game");
    const ImGuiStyle& style = ImGui::GetStyle();
    if (installs.empty()) ImGui::TextWrapped("No Sims 2 install was found. Choose the folder it is installed in.");
    // Removal waits until after the loop, because the rows hold references into the list.
    int removed = -1;
    ImGui::PushID("installs");
    for (std::size_t n = 0; n < installs.size(); ++n) {
        const int i = static_cast<int>(n);
        const Install& install = installs[n];
        ImGui::PushID(i);
        if (ImGui::RadioButton(installName(install).c_str(), i == chosenInstall)) {
            chosenInstall = i;
            // Save folders belong to an install, so the index starts over, with -1 for none. The
            // kept status texts are dropped too, as they were worked out against the previous
            // install.
            chosenSaveFolder = install.saveFolders.empty() ? -1 : 0;
            saveFolderStatus.clear();
            status.clear();
        }
        const std::string line =
            installProblemText(install.check) + ", " + std::to_string(install.check.dataFolders) + " packs";
        const float r =
            containsPath(addedInstalls, install.folder) ? style.ItemSpacing.x + ImGui::GetFrameHeight() : 0.0f;
        ImGui::SameLine();
        // r leaves room for the remove button. With the cursor at 300, text of 220, r of 46 and a
        // right edge of 600, the line ends at 566 and fits. Otherwise an empty item takes its
        // place on the row and the text is wrapped below the path.
        const bool fits = ImGui::GetCursorScreenPos().x + ImGui::CalcTextSize(line.c_str()).x + r <= leftColumnRight;
        if (fits) ImGui::TextDisabled("%s", line.c_str());
        else ImGui::Dummy(ImVec2(0, 0));
        if (removeButton(addedInstalls, install.folder, leftColumnRight)) removed = i;
        ImGui::Indent();
        drawPathText(install.folder, leftColumnRight - ImGui::GetCursorScreenPos().x, true);
        if (!fits) {
            ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
            ImGui::TextWrapped("%s", line.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::Unindent();
        ImGui::PopID();
    }
    ImGui::PopID();
    if (removed >= 0) removeInstall(removed);
    // Both panels grey out their folder button while a folder dialog has a mode set, so a second
    // can't be asked for from here. This button passes 1, the save folder one 2.
    ImGui::BeginDisabled(folderDialogMode(folderDialog) != 0);
    if (ImGui::Button("Add another install...")) chooseFolder(window, 1);
    ImGui::EndDisabled();
}

void Launcher::drawSaveFolderPanel(SDL_Window* window, const Fonts& fonts) {
    heading(fonts, "Save folder");
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.78f, 0.35f, 1.0f));
    ImGui::TextWrapped("Back up your saves first: Orvane is early, unfinished software.");
    ImGui::PopStyleColor();
    ImGui::Spacing();
    // Guards the index used below. Returning here also skips the buttons and the new folder
    // dialog, so they need a chosen game.
    if (chosenInstall < 0 || chosenInstall >= static_cast<int>(installs.size())) {
        ImGui::TextDisabled("Choose a game first.");
        return;
    }
    const Install& install = installs[chosenInstall];
    if (install.saveFolders.empty()) ImGui::TextWrapped("No save folder was found for this game. Choose one.");
    // A copy, not a reference, since the path must outlive the list entry it came from.
    std::optional<fs::path> removed;
    ImGui::PushID("saveFolders");
    for (std::size_t n = 0; n < install.saveFolders.size(); ++n) {
        const int i = static_cast<int>(n);
        const fs::path& folder = install.saveFolders[n];
        ImGui::PushID(i);
        const bool radio = ImGui::RadioButton("##pick", i == chosenSaveFolder);
        ImGui::SameLine();
        const float r = containsPath(addedSaveFolders, folder) ? style.ItemSpacing.x + ImGui::GetFrameHeight() : 0.0f;
        drawPathText(folder, leftColumnRight - ImGui::GetCursorScreenPos().x - r, false);
        // Refers to the last item, so it must directly follow the path text. It makes the path
        // clickable like the radio button, which has no visible label.
        const bool textClicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
        if ((radio || textClicked) && i != chosenSaveFolder) {
            chosenSaveFolder = i;
            status.clear();
        }
        if (removeButton(addedSaveFolders, folder, leftColumnRight)) removed = folder;
        // Worked out once per folder and then reused, so a change on disk doesn't show until the
        // entry is dropped, as when an install is picked above.
        auto found = saveFolderStatus.find(folder);
        if (found == saveFolderStatus.end())
            found = saveFolderStatus.emplace(folder, saveFolderStatusText(folder, install.folder)).first;
        if (!found->second.empty()) {
            ImGui::Indent();
            ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
            ImGui::TextWrapped("%s", found->second.c_str());
            ImGui::PopStyleColor();
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
    ImGui::PopID();
    if (removed) removeSaveFolder(*removed);
    if (ImGui::Button("New save folder...")) {
        newFolderName.fill(0);
        newFolderError.clear();
        // Opened after the row IDs are popped, at the same ID level where drawNewSaveFolderDialog
        // begins the popup; otherwise the two IDs wouldn't match.
        ImGui::OpenPopup("New save folder");
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(folderDialogMode(folderDialog) != 0);
    if (ImGui::Button("Choose another folder...")) chooseFolder(window, 2);
    ImGui::EndDisabled();
    drawNewSaveFolderDialog();
}

void Launcher::drawGraphicsPanel(const Fonts& fonts) {
    ImGui::BeginGroup();
    heading(fonts, "Graphics");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fs = ImGui::GetFontSize();
    // The wider label sets where the combo box starts, measured from the panel's left edge.
    const float lw = std::max(ImGui::CalcTextSize("Window size").x, ImGui::CalcTextSize("Renderer").x);
    const float x0 = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Renderer");
    ImGui::SameLine();
    ImGui::SetCursorPosX(x0 + lw + 2 * style.ItemSpacing.x);
    ImGui::SetNextItemWidth(18 * fs);
    const std::string name(kRendererName);
    if (ImGui::BeginCombo("##renderer", name.c_str())) {
        // The only entry, always shown as selected; picking it empties the renderer setting.
        if (ImGui::Selectable(name.c_str(), true)) renderer.clear();
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    heading(fonts, "Changes from the original");
    struct Option {
        const char* label;
        // Points at the launcher's own member, so a tick takes effect at once and the save at the
        // end of draw can see it.
        bool* field;
        const char* tip;
    };
    const Option options[] = {
        {"Smooth camera when following a Sim", &smoothFollow,
         "The game's camera follows in small steps. This makes it glide instead."},
        {"Smooth lot skirts (experimental)", &smoothLotSkirts,
         "Joins each lot to the ground around it without the game's thin seams along its edges."},
        {"Soft skin light (experimental)", &softSkinLight,
         "Softer, warmer light on Sims' skin, the way real skin lets light glow through it."},
        {"Smoother Sims (experimental)", &smoothSims, "Rounder, less blocky Sims."},
        {"No Game Tips", &noGameTips, "Answers the game's \"Do you want Game Tips?\" question No when a lot opens."},
    };
    for (const auto& o : options) {
        ImGui::Checkbox(o.label, o.field);
        // Shows at once, unlike SetItemTooltip on the paths, which waits for the hover delay.
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", o.tip);
    }
    ImGui::EndGroup();
    rightColumnWidth = ImGui::GetItemRectSize().x;
}

void Launcher::drawNewSaveFolderDialog() {
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(26 * fs, 0));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // When the popup isn't open nothing was begun, so nothing may be ended.
    if (!ImGui::BeginPopupModal("New save folder", nullptr, ImGuiWindowFlags_NoResize)) return;
    ImGui::TextWrapped("%s", displayName(eaGamesFolder / std::string(saveFolderPrefix)).c_str());
    // Focus goes to the next item, hence before the text field, and only on the first frame, or
    // Cancel could not keep the keyboard focus.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1);
    const bool enter = ImGui::InputTextWithHint("##name", "Leave empty for the next number", newFolderName.data(),
                                                newFolderName.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    if (!newFolderError.empty()) ImGui::TextWrapped("%s", newFolderError.c_str());
    ImGui::Spacing();
    if (ImGui::Button("Create") || enter) {
        // The name ends at the first zero byte and is bounded by the buffer. An untouched field
        // gives an empty name.
        const std::string_view name(newFolderName.data(), ::strnlen(newFolderName.data(), newFolderName.size()));
        NewSaveFolder made = makeSaveFolderNamed(eaGamesFolder, name);
        newFolderError = made.error;
        // A returned folder is what counts as success. Without one the dialog stays open and shows
        // the error on the next frame.
        if (!made.folder.empty()) {
            // Each install's list gets the new folder at its end, so it is the last index of the
            // chosen one: two folders before, index 2 now.
            for (auto& install : installs) install.saveFolders.push_back(made.folder);
            if (chosenInstall >= 0) chosenSaveFolder = static_cast<int>(installs[chosenInstall].saveFolders.size()) - 1;
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    endPopupClosingOnEscape();
}

} // namespace launcher

// Dear ImGui is built with its test-engine hooks: each item reports its rectangle and label. The
// launcher's frame tests hang a recorder on the context; without one the hooks do nothing.
#include "launcher/item_hooks.hpp"

#include <imgui.h>
#include <imgui_internal.h>

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData*) {
    if (auto* r = static_cast<launcher::ItemRecorder*>(ctx->TestEngine))
        r->added(id, bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
    if (auto* r = static_cast<launcher::ItemRecorder*>(ctx->TestEngine)) r->labelled(id, label ? label : "");
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }

namespace launcher {

void ItemRecorder::added(unsigned id, float x0, float y0, float x1, float y1) {
    Item& item = byId[id];
    item.id = id;
    item.x0 = x0;
    item.y0 = y0;
    item.x1 = x1;
    item.y1 = y1;
    order.push_back(id);
}

void ItemRecorder::labelled(unsigned id, std::string label) { byId[id].label = std::move(label); }

void ItemRecorder::clear() {
    byId.clear();
    order.clear();
}

const ItemRecorder::Item* ItemRecorder::find(std::string_view label) const {
    for (unsigned id : order) {
        auto it = byId.find(id);
        if (it != byId.end() && it->second.label == label) return &it->second;
    }
    return nullptr;
}

void attachRecorder(ItemRecorder* recorder) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.TestEngine = recorder;
    g.TestEngineHookItems = recorder != nullptr;
}

} // namespace launcher

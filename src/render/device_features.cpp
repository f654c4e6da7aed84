/*
 * Creates a short-lived Vulkan instance just to read which optional features a graphics card
 * supports, then tears it down again. A step that fails leaves the result default-constructed, so
 * a caller gets an answer even on a machine without Vulkan. The library stays loaded for the whole
 * query and is released after the instance is destroyed.
 */
#include "render/device_features.hpp"

#include <SDL3/SDL_vulkan.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstring>
#include <vector>

namespace ts2::render {

namespace {

// Loads the Vulkan library through SDL for as long as it lives.
struct VulkanLibrary {
    bool loaded = SDL_Vulkan_LoadLibrary(nullptr);
    // Runs on each return path of queryDeviceFeatures. It unloads only after a successful load,
    // because SDL counts loads and unloads in pairs.
    ~VulkanLibrary() {
        if (loaded) SDL_Vulkan_UnloadLibrary();
    }
};

} // namespace

DeviceFeatures queryDeviceFeatures(std::string_view cardName) {
    DeviceFeatures features;
    VulkanLibrary library;
    if (!library.loaded) return features;
    const auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    if (!getProc) return features;
    // Vulkan allows a null instance only when looking up global functions such as
    // vkCreateInstance; the lookups further down need the created instance.
    const auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance"));
    if (!createInstance) return features;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Orvane";
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (createInstance(&ci, nullptr, &instance) != VK_SUCCESS) return features;
    const auto destroyInstance = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
    const auto enumerate =
        reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
    const auto properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(instance, "vkGetPhysicalDeviceProperties"));
    const auto deviceFeatures =
        reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures>(getProc(instance, "vkGetPhysicalDeviceFeatures"));
    if (enumerate && properties && deviceFeatures) {
        uint32_t count = 0;
        std::vector<VkPhysicalDevice> devices;
        // The first call only fetches the count and the second fills the array. More than 64 cards
        // are treated as none, a second call that is not a full success empties the list, and a
        // smaller count trims it.
        if (enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0 && count <= 64) {
            devices.resize(count);
            if (enumerate(instance, &count, devices.data()) != VK_SUCCESS) devices.clear();
            devices.resize(std::min<std::size_t>(devices.size(), count));
        }
        VkPhysicalDevice chosen = devices.empty() ? VK_NULL_HANDLE : devices.front();
        for (auto d : devices) {
            VkPhysicalDeviceProperties p{};
            properties(d, &p);
            // The name field is a fixed-size array, so the search for its end is bounded by that
            // size.
            if (!cardName.empty() &&
                cardName == std::string_view(p.deviceName, strnlen(p.deviceName, sizeof p.deviceName))) {
                chosen = d;
                break;
            }
        }
        if (chosen != VK_NULL_HANDLE) {
            VkPhysicalDeviceFeatures f{};
            deviceFeatures(chosen, &f);
            features.depthClamp = f.depthClamp == VK_TRUE;
            features.lineFill = f.fillModeNonSolid == VK_TRUE;
            features.anisotropy = f.samplerAnisotropy == VK_TRUE;
        }
    }
    if (destroyInstance) destroyInstance(instance, nullptr);
    return features;
}

} // namespace ts2::render

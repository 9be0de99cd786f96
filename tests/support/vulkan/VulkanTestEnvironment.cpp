// Lavapipe with two rasteriser threads and the validation layer turned on through the loader's
// environment. The driver library stays loaded for the whole process: the loader unloads it after
// a full teardown, and its allocations would then be reported as leaks of an unloaded library.
#include "tests/support/vulkan/VulkanTestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream stream(path);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// The "library_path" value of the ICD file.
std::string driverLibrary(const std::string& icd) {
    const std::string text = readFile(icd);
    const std::string key = "\"library_path\"";
    const size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const size_t open = text.find('"', text.find(':', at + key.size()));
    const size_t close = text.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

// The log file of the environment set up in this process.
std::string currentLog;

} // namespace

std::string VulkanTestEnvironment::loggedMessages() {
    return currentLog.empty() ? std::string() : readFile(currentLog);
}

void VulkanTestEnvironment::SetUp() {
    char pattern[] = "/tmp/gloamrun-vulkan.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    log_ = folder_ + "/validation.log";
    currentLog = log_;
    std::ofstream settings(folder_ + "/vk_layer_settings.txt");
    settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.report_flags = error,warn,perf\n"
             << "khronos_validation.log_filename = " << log_ << "\n";
    settings.close();

    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VK_DRIVER_FILES", GLOAMRUN_LAVAPIPE_ICD, 1);
    setenv("LP_NUM_THREADS", "2", 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    setenv("VK_LAYER_SETTINGS_PATH", folder_.c_str(), 1);

    const std::string library = driverLibrary(GLOAMRUN_LAVAPIPE_ICD);
    ASSERT_FALSE(library.empty()) << "no library_path in " << GLOAMRUN_LAVAPIPE_ICD;
    driver_ = dlopen(library.c_str(), RTLD_NOW | RTLD_NODELETE);
    ASSERT_NE(driver_, nullptr) << dlerror();
}

void VulkanTestEnvironment::TearDown() {
    const std::string messages = readFile(log_);
    EXPECT_TRUE(messages.empty()) << "the validation layer reported:\n" << messages;
    std::remove(log_.c_str());
    currentLog.clear();
    std::remove((folder_ + "/vk_layer_settings.txt").c_str());
    rmdir(folder_.c_str());
    // The handle is dropped, yet RTLD_NODELETE keeps the library mapped until the process ends.
    if (driver_ != nullptr) dlclose(driver_);
}

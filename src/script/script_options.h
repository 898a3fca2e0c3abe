#pragma once
#include <cstdint>

namespace kelvane {

class SettingsStore; // script/settings_store_iface.h

// The user's script output settings (section "Script" of the settings store).
struct ScriptOptions {
    int32_t Indent = 3;
    int32_t TimeFormat = 1;
    int32_t Verbose = 1;
    int32_t UseName = 1;
    int32_t GenRAM = 1;

    // Reads the five values with their defaults; nothing is cached.
    static ScriptOptions Load(const SettingsStore& store);
    // Writes Indent, TimeFormat, Verbose, UseName, GenRAM in this order.
    void Save(SettingsStore& store) const;
};

} // namespace kelvane

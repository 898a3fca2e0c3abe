/*
 * Moves the script settings between a ScriptOptions value and one section of the settings store.
 */
#include "script/script_options.h"

#include "base/settings_store_iface.h"

namespace kelvane {

namespace {
// Shared by Load and Save, which must also agree on each key for a saved value to be found again.
constexpr const char* kSection = "Script";
}

ScriptOptions ScriptOptions::Load(const SettingsStore& store) {
    ScriptOptions o;
    // The defaults repeat the struct's member initialisers; change both together.
    o.Indent = store.GetProfileInt(kSection, "Indent", 3);
    o.TimeFormat = store.GetProfileInt(kSection, "TimeFormat", 1);
    o.Verbose = store.GetProfileInt(kSection, "Verbose", 1);
    o.UseName = store.GetProfileInt(kSection, "UseName", 1);
    o.GenRAM = store.GetProfileInt(kSection, "GenRAM", 1);
    return o;
}

void ScriptOptions::Save(SettingsStore& store) const {
    store.WriteProfileInt(kSection, "Indent", Indent);
    store.WriteProfileInt(kSection, "TimeFormat", TimeFormat);
    store.WriteProfileInt(kSection, "Verbose", Verbose);
    store.WriteProfileInt(kSection, "UseName", UseName);
    store.WriteProfileInt(kSection, "GenRAM", GenRAM);
}

} // namespace kelvane

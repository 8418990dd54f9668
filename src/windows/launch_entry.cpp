#include "windows/launch_entry.hpp"

#include "windows/registry.hpp"
#include "windows/registry_values.hpp"

namespace kestrune::windows {

support::Status register_launch_entry(HKEY root, const std::wstring& name, const std::wstring& command) {
    auto run = registry::create_key(root, run_key_path);
    if (!run) return support::fail(run.error());
    const auto current = registry::read_string(run->get(), name.c_str());
    if (!current || *current != command) {
        if (auto written = registry::write_string(run->get(), name.c_str(), command); !written) return written;
    }

    auto approved = registry::create_key(root, approved_key_path);
    if (!approved) return support::fail(approved.error());
    const auto entry = registry::read_binary(approved->get(), name.c_str());
    if (!entry) return support::fail(entry.error());
    switch (approval_of(*entry)) {
        case Approval::Enabled: return {};
        case Approval::Disabled: return support::fail(launch_turned_off_text);
        case Approval::Absent: return registry::write_binary(approved->get(), name.c_str(), approval_enabled_value());
    }
    return {};
}

support::Result<bool> launch_entry_enabled(HKEY root, const std::wstring& name) {
    const auto command = registry::read_string_at(root, run_key_path, name.c_str());
    if (!command) return support::fail(command.error());
    if (!*command || (*command)->empty()) return false;

    auto approved = registry::open_key(root, approved_key_path);
    if (!approved) return support::fail(approved.error());
    if (!*approved) return true;
    const auto entry = registry::read_binary((*approved)->get(), name.c_str());
    if (!entry) return support::fail(entry.error());
    return approval_of(*entry) != Approval::Disabled;
}

}  // namespace kestrune::windows

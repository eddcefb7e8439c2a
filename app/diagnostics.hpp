#pragma once
// The support bundle behind "Save diagnostics…" and the command line's --diagnostics: one zip with
// the recent logs, the settings file, the values in force and the refused ones, the outbox's state,
// the versions and the newest dump pairs, every entry with the credentials in its URLs masked. No
// GUI, so that it is written and read back without a display.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/confbase.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "app/agent_folders.hpp"
#include "app/managed_policy.hpp"
#include "app/resolved_settings.hpp"

// The dump pairs the bundle holds at most, newest first.
constexpr std::size_t diagnostic_dump_pairs = 20;
// The log files it holds together at most, in bytes (this run's file always comes).
constexpr std::uintmax_t diagnostic_logs_limit = 20 * 1024 * 1024;

struct outbox_state {
    std::size_t waiting = 0; // messages in the outbox
    bool durable = true;     // false while they are kept in memory only
};

struct diagnostics_content {
    wxString log_folder;
    wxFileName current_log; // this run's file being written; empty without a run
    wxFileName settings_file;
    wxFileName dump_folder;
    std::vector<setting_row> values;    // values.txt
    std::vector<wxString> refused;      // refused.txt: the policy's, the presets', the file's
    std::optional<outbox_state> outbox; // none when not read
};

// The content that the agent and the command line share: the folders' files, and the values in
// force with the refusals as resolve_settings finds them. Without this run's log and the outbox.
diagnostics_content diagnostics_for(const agent_folders& folders, const managed_policy& policy,
                                    const std::vector<wxString>& preset_refusals, const wxConfigBase& file,
                                    const setting_defaults& defaults);

// The bytes with the user information of every URL ("scheme://user:password@host", also
// "user@host" and the JSON form "scheme:\/\/…") replaced by "***". Byte-wise, so that any text
// encoding, HTML and JSON included, passes through unchanged otherwise.
std::string mask_credentials(std::string bytes);

// "routewarden-diagnostics-<host>-<YYYYMMDD-HHMMSS>.zip", the host kept to letters, digits, '-',
// '_' and '.'.
wxString diagnostics_file_name(const wxString& host, const wxDateTime& when);

struct diagnostics_outcome {
    wxFileName zip;     // where it was written
    wxString failure;   // why it was not; empty on success
};

// Writes the zip into folder under diagnostics_file_name(wxGetHostName(), when). It is written
// under a temporary name and renamed when complete, so a failure never leaves a partial zip under
// the final name. A file that vanished meanwhile is left out, not a failure. Nothing else is
// written or created.
diagnostics_outcome save_diagnostics(const wxString& folder, const diagnostics_content& content,
                                     const wxDateTime& when);

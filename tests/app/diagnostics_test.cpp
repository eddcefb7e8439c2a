#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/utils.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>
#ifdef __WINDOWS__
#include <wx/msw/registry.h>
#endif

#include "app/diagnostics.hpp"
#include "app/diagnostics_command.hpp"
#include "file_contents.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;

namespace {
// Written with the modification time this many seconds back.
void write_aged(const std::string& path, const std::string& bytes, int age)
{
    write_file(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
}

std::map<std::string, std::string> zip_entries(const wxFileName& zip)
{
    wxFFileInputStream file(zip.GetFullPath(), "rb");
    wxZipInputStream in(file);
    std::map<std::string, std::string> entries;
    while (std::unique_ptr<wxZipEntry> entry{in.GetNextEntry()}) {
        std::string bytes;
        char buffer[65536];
        while (in.Read(buffer, sizeof buffer).LastRead() > 0)
            bytes.append(buffer, in.LastRead());
        entries[entry->GetName(wxPATH_UNIX).utf8_string()] = bytes;
    }
    return entries;
}
}

TEST(diagnostics, one_zip_holds_a_weeks_logs_the_settings_values_refusals_and_newest_dumps)
{
    const temp_home home;
    const std::string log = "Quillbank/log/", dumps = "Quillbank/routewarden/";
    // Earlier runs within the week and one beyond it, and this run.
    write_aged(home.path_of(log + "routewarden[1690000000111].html"), "eight days ago", 8 * 24 * 3600);
    write_aged(home.path_of(log + "routewarden[1700000000111].html"), "older run", 3000);
    write_aged(home.path_of(log + "routewarden[1700001000222].html"), "previous run", 1000);
    write_file(home.path_of(log + "routewarden[1700002000333].html"), "this run");
    write_file(home.path_of("Quillbank/config/.routewarden"), "device=Lok-7\n");
    for (int stamp = 1000; stamp < 1025; ++stamp) {
        write_file(home.path_of(dumps + "msg_" + std::to_string(stamp) + ".json"), "m" + std::to_string(stamp));
        write_file(home.path_of(dumps + "res_" + std::to_string(stamp) + ".json"), "r" + std::to_string(stamp));
    }
    write_file(home.path_of(dumps + "outbox.sqlite"), "not a dump");
    fs::create_directories(home.path_of("out"));

    diagnostics_content content;
    content.log_folder = home.path_of(log);
    content.current_log = wxFileName(home.path_of(log + "routewarden[1700002000333].html"));
    content.settings_file = wxFileName(home.path_of("Quillbank/config/.routewarden"));
    content.dump_folder = wxFileName::DirName(home.path_of(dumps));
    content.values = {{"device", "Lok-7", "preset"}};
    content.refused = {"Policy debug [2] refused", "Setting telemetry_port [x] refused"};
    content.outbox = outbox_state{3, false};
    const wxDateTime when = wxDateTime::Now(); // the week of logs is counted back from it
    const diagnostics_outcome saved = save_diagnostics(home.path_of("out"), content, when);
    ASSERT_EQ(saved.failure, "");
    EXPECT_EQ(saved.zip.GetFullName(), diagnostics_file_name(wxGetHostName(), when));
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path_of("out")), {}), 1) << "a temporary file was left";

    const auto entries = zip_entries(saved.zip);
    std::map<std::string, std::string> expected_files = {
        {"settings/.routewarden", "Quillbank/config/.routewarden"},
        {"log/routewarden[1700002000333].html", log + "routewarden[1700002000333].html"},
        {"log/routewarden[1700001000222].html", log + "routewarden[1700001000222].html"},
        {"log/routewarden[1700000000111].html", log + "routewarden[1700000000111].html"}};
    for (int stamp = 1005; stamp < 1025; ++stamp)
        for (const char* kind : {"msg_", "res_"}) {
            const std::string name = kind + std::to_string(stamp) + ".json";
            expected_files["dumps/" + name] = dumps + name;
        }
    EXPECT_EQ(entries.size(), expected_files.size() + 3) << "about.txt, values.txt, refused.txt and the files only";
    for (const auto& [entry, source] : expected_files) {
        ASSERT_EQ(entries.count(entry), 1u) << entry << " missing";
        EXPECT_TRUE(entries.at(entry) == file_bytes(home.path_of(source))) << entry << " differs from " << source;
    }
    EXPECT_NE(entries.at("about.txt").find("Messages waiting in the outbox: 3\nOutbox: in memory only\n"),
              std::string::npos);
    EXPECT_EQ(entries.at("values.txt"), "key\tvalue\tsource\ndevice\tLok-7\tpreset\n");
    EXPECT_EQ(entries.at("refused.txt"), "Policy debug [2] refused\nSetting telemetry_port [x] refused\n");

    // A file gone meanwhile is left out; a folder that cannot be written is a failure with no file.
    fs::remove(home.path_of("Quillbank/config/.routewarden"));
    const diagnostics_outcome again = save_diagnostics(home.path_of("out"), content, when + wxTimeSpan::Second());
    ASSERT_EQ(again.failure, "");
    EXPECT_EQ(zip_entries(again.zip).count("settings/.routewarden"), 0u);
    const diagnostics_outcome failed = save_diagnostics(home.path_of("missing"), content, when);
    EXPECT_NE(failed.failure.find(home.path_of("missing")), wxString::npos) << failed.failure;
    EXPECT_FALSE(fs::exists(home.path_of("missing")));
}

TEST(diagnostics, credentials_in_urls_are_masked_byte_for_byte)
{
    const std::pair<std::string, std::string> cases[] = {
        {"proxy_server_address=http://user:secret@10.0.0.1:3128\n", "proxy_server_address=http://***@10.0.0.1:3128\n"},
        {"socks5h://user@proxy:1080", "socks5h://***@proxy:1080"},
        {"<p>Service address: https://u:p&amp;w@host/x?to=a@b</p>",
         "<p>Service address: https://***@host/x?to=a@b</p>"},
        {"http://u:p@a@h:1 ftp://x:y@z", "http://***@h:1 ftp://***@z"},
        {R"({"to":"https:\/\/u:p@h\/x","by":"c@d"})", R"({"to":"https:\/\/***@h\/x","by":"c@d"})"},
        {std::string("\0http://u:p@h\xff", 14), std::string("\0http://***@h\xff", 14)},
        {"https://host/a@b \"http://host\" x@y mail@example.org ://", ""},
        {"http://***@h", ""},
    };
    for (const auto& [bytes, masked] : cases)
        EXPECT_EQ(mask_credentials(bytes), masked.empty() ? bytes : masked) << bytes;
}

// The command beside a running agent: it leaves every file as it was and creates none but the zip.
TEST(diagnostics, the_command_writes_only_the_zip_with_the_values_in_force_and_no_credentials)
{
    const temp_home home;
    const std::string log = "Quillbank/log/routewarden[1700002000333].html";
    write_file(home.path_of("Quillbank/config/.routewarden"),
               "proxy_server_address=http://user:secret@10.0.0.1:3128\ncoordinate_server_port=0\ndebug=1\n");
    write_file(home.path_of(log), "<p>Service address: https://u:p@host/x</p>\n");
    fs::create_directories(home.path_of("out"));
    const auto files = [&] {
        std::map<std::string, std::string> found;
        for (const auto& file : fs::recursive_directory_iterator(home.path()))
            found[file.path().string()] = file.is_regular_file() ? file_bytes(file.path()) : "folder";
        return found;
    };
    const auto before = files();
#ifdef __WINDOWS__
    // The installer's entry in the list of installed programs, beside the prefix's others.
    struct product_entry : wxRegKey {
        product_entry()
            : wxRegKey(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\rw-test", WOW64ViewMode_64)
        {
            EXPECT_TRUE(Create() && SetValue("DisplayName", "Routewarden") && SetValue("DisplayVersion", "9.8.7"));
        }
        ~product_entry() { DeleteSelf(); }
    } installed;
    const std::string installed_row = "\nInstalled: Routewarden 9.8.7\n";
#else
    const std::string installed_row = "\nInstalled: not installed\n";
#endif

    testing::internal::CaptureStdout();
    ASSERT_EQ(diagnostics_command(home.path_of("out")), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    auto after = files();
    ASSERT_EQ(after.size(), before.size() + 1) << "more than the zip was written";
    const fs::path zip = fs::directory_iterator(home.path_of("out"))->path();
    EXPECT_EQ(printed, zip.string() + "\n");
    after.erase(zip.string());
    EXPECT_TRUE(after == before) << "a file was changed";

    const auto entries = zip_entries(wxFileName(zip.string()));
    for (const auto& [entry, bytes] : entries)
        for (const char* secret : {"secret", "u:p@"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << entry;
    EXPECT_EQ(entries.at("log/routewarden[1700002000333].html"), "<p>Service address: https://***@host/x</p>\n");
    EXPECT_EQ(entries.at("values.txt"), std::string("key\tvalue\tsource\ntracking_server_address\t") +
                                            settings::default_tracking_server_address +
                                            "\tbuilt-in\n"
                                            "proxy_server_address\thttp://***@10.0.0.1:3128\tfile\n"
                                            "coordinate_server_address\t127.0.0.1\tbuilt-in\n"
                                            "coordinate_server_port\t12500\tbuilt-in\n"
                                            "device\t\tbuilt-in\n"
                                            "debug\t1\tfile\n"
                                            "telemetry\t0\tbuilt-in\n"
                                            "telemetry_port\t50000\tbuilt-in\n");
    EXPECT_EQ(entries.at("refused.txt"),
              "Setting coordinate_server_port [0] refused: not a port number from 1 to 65535. The default is used.\n");
    EXPECT_NE(entries.at("about.txt").find(installed_row), std::string::npos) << entries.at("about.txt");
    EXPECT_NE(entries.at("about.txt").find("\nMessages waiting in the outbox: unknown"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_EQ(diagnostics_command(home.path_of("missing")), 1);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(error.find(home.path_of("missing")), std::string::npos) << error;
}

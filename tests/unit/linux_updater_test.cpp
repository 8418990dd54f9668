// The Linux updater against a real https server on 127.0.0.1, with packages
// and signatures made by tar and minisign, and hostile archives made by
// Python's tarfile.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <tuple>

#include "expected_text.hpp"
#include "fake/test_app.hpp"
#include "linux/updater/archive_extract.hpp"
#include "linux/updater/install_location.hpp"
#include "linux/updater/linux_updater.hpp"

namespace {

using namespace kestrune;
using namespace kestrune::linux_updater;
namespace fs = std::filesystem;
using fake::read_file;
using fake::write_file;

// Passes back std::system's result, which on Linux is a wait status and not the plain exit code: a
// command that exits with 1 gives 256. Callers therefore compare it only with 0.
int run(const std::string& command) { return std::system(command.c_str()); }

// Single quotes keep spaces and $ literal for the shell. The path must not hold a single quote
// itself, since that would end the quoting early.
std::string shell_quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Names of everything directly in a folder.
std::set<std::string> listing(const fs::path& dir) {
    // A set, because directory_iterator promises no order. Dot-names such as
    // ".kestrune-desktop.previous" are included, which the checks for leftovers rely on.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Makes a tar archive with Python: entries as (kind, name, data-or-target).
void make_tar(const fs::path& out, const std::vector<std::tuple<std::string, std::string, std::string>>& entries) {
    // The archive is described as Python source because tarfile writes a hand-made TarInfo as
    // given. Names like "../evil" or "/tmp/x" reach the archive unaltered, where an ordinary tar
    // command may strip them.
    std::string script = "import tarfile, io\nt = tarfile.open('" + out.string() + "', 'w:gz')\n";
    for (const auto& [kind, name, data] : entries) {
        // The JSON dump doubles as a Python string literal: quotes, backslashes and newlines are
        // escaped in a way both languages read alike for the names and data used here.
        script += "i = tarfile.TarInfo(" + nlohmann::json(name).dump() + ")\n";
        if (kind == "file") {
            // The size has to be set before addfile, which copies exactly that many bytes from the
            // stream; a TarInfo starts with size 0 and would store an empty file.
            script += "d = " + nlohmann::json(data).dump() +
                      ".encode()\ni.size = len(d)\ni.mode = 0o755\nt.addfile(i, io.BytesIO(d))\n";
        } else if (kind == "dir") {
            script += "i.type = tarfile.DIRTYPE\ni.mode = 0o755\nt.addfile(i)\n";
        } else if (kind == "symlink" || kind == "hardlink") {
            // The target is stored as text and need not exist, so links that lead outside can be
            // made without touching the disk.
            script += std::string("i.type = tarfile.") + (kind == "symlink" ? "SYMTYPE" : "LNKTYPE") +
                      "\ni.linkname = " + nlohmann::json(data).dump() + "\nt.addfile(i)\n";
        } else if (kind == "fifo") {
            script += "i.type = tarfile.FIFOTYPE\nt.addfile(i)\n";
        } else if (kind == "setuid") {
            // Mode 0o4755 is the set-user-ID bit plus 0755. The data argument is ignored and the
            // content is one byte.
            script += "d = b'x'\ni.size = 1\ni.mode = 0o4755\nt.addfile(i, io.BytesIO(d))\n";
        }
    }
    // Closing writes the end-of-archive blocks and finishes the gzip stream; without it the file
    // would be cut short.
    script += "t.close()\n";
    write_file(out.string() + ".py", script);
    // ASSERT_EQ needs a function returning void and leaves only this helper. The calling test goes
    // on, with the failure recorded.
    ASSERT_EQ(run("python3 " + shell_quoted(out.string() + ".py")), 0);
}

// GoogleTest builds a new fixture object for each test, so no test sees files another one
// unpacked.
struct Extraction : ::testing::Test {
    fake::TempDir temp;
    fs::path staging() {
        // Staging sits one level down in "parent", so an entry that climbs out with ".." lands in
        // a folder the test can list. Repeated calls return the same folder, as create_directories
        // accepts one that exists.
        const auto dir = temp.path() / "parent" / "staging";
        fs::create_directories(dir);
        return dir;
    }
};

// Covers what a legitimate package may hold. There is no entry for "app/lib", so the extractor has
// to make that folder itself, and the leading "./" has to vanish. The link resolves from app/lib
// to app/kestrune, which is inside.
TEST_F(Extraction, UnpacksFilesFoldersAndInsideLinks) {
    const auto archive = temp.path() / "good.tar.gz";
    make_tar(archive, {{"dir", "app", ""},
                       {"file", "app/kestrune", "#!/bin/sh\n"},
                       {"file", "./app/lib/data.txt", "data"},
                       {"symlink", "app/lib/link", "../kestrune"},
                       {"setuid", "app/suid", ""}});
    const auto into = staging();
    ASSERT_TRUE(extract_archive(archive, into).has_value());
    EXPECT_EQ(read_file(into / "app/kestrune"), "#!/bin/sh\n");
    EXPECT_EQ(read_file(into / "app/lib/data.txt"), "data");
    // read_symlink gives the stored target without following it, so this shows that the relative
    // text was kept as written.
    EXPECT_EQ(fs::read_symlink(into / "app/lib/link"), "../kestrune");
    EXPECT_NE(fs::status(into / "app/kestrune").permissions() & fs::perms::owner_exec, fs::perms::none);
    // The file is unpacked, but its set-user-ID bit must be dropped, so an archive can't hand out
    // that privilege.
    EXPECT_EQ(fs::status(into / "app/suid").permissions() & fs::perms::set_uid, fs::perms::none);
}

// Each case must fail with its own message and leave nothing beside the staging folder. What may
// remain inside staging after a refusal is not checked here.
TEST_F(Extraction, HostileArchivesAreRefusedAndNothingLandsOutside) {
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, std::string, std::string>> entries;
        // Compared as a prefix, because some messages go on with the entry's name or further
        // detail.
        const char* error;
    };
    // Two cases need a second look. In "inner dot-dot" the path enters app, returns to the top and
    // then climbs one level out. In "through a link" the link to "." stays inside and is
    // acceptable alone; the refusal comes from writing a file through it, so the message is the
    // general unpacking one.
    const Case cases[] = {
        {"dot-dot", {{"file", "../evil", "x"}}, "the package has an entry outside its folder (\"../evil\")"},
        {"inner dot-dot",
         {{"dir", "app", ""}, {"file", "app/../../evil", "x"}},
         "the package has an entry outside its folder"},
        {"absolute", {{"file", "/tmp/kestrune-evil-absolute", "x"}}, "the package has an entry outside its folder"},
        {"absolute link",
         {{"symlink", "evil", "/etc"}},
         "the package has a link pointing outside its folder (\"evil\")"},
        {"link out",
         {{"dir", "app", ""}, {"symlink", "app/evil", "../../.."}},
         "the package has a link pointing outside its folder"},
        {"through a link",
         {{"dir", "app", ""}, {"symlink", "app/inner", "."}, {"file", "app/inner/evil", "x"}},
         "could not unpack"},
        {"hard link", {{"file", "a", "x"}, {"hardlink", "b", "a"}}, "the package has a hard link (\"b\")"},
        {"fifo", {{"fifo", "pipe", ""}}, "the package has an entry that is not a file, folder or link (\"pipe\")"},
    };
    for (const auto& c : cases) {
        // Hides the fixture's folder with a new one per case, so that leftovers of one archive
        // can't affect the listing for the next.
        fake::TempDir temp;
        const auto archive = temp.path() / "bad.tar.gz";
        make_tar(archive, c.entries);
        const auto into = temp.path() / "parent" / "staging";
        fs::create_directories(into);
        const auto result = extract_archive(archive, into);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_TRUE(result.error().starts_with(c.error)) << c.name << ": " << result.error();
        EXPECT_EQ(listing(temp.path() / "parent"), std::set<std::string>{"staging"}) << c.name;
        // An absolute name would land outside the temporary folder, where the listing above can't
        // see it, so this path is checked by itself.
        EXPECT_FALSE(fs::exists("/tmp/kestrune-evil-absolute")) << c.name;
    }
}

TEST_F(Extraction, NotAnArchiveAndTooLarge) {
    write_file(temp.path() / "junk.tar.gz", "this is not an archive");
    EXPECT_TRUE(kestrune::test::error_text(extract_archive(temp.path() / "junk.tar.gz", staging()))
                    .starts_with("the package is not a readable archive"));
    // The byte limit counts the whole archive and not single files: each file's 5000 bytes fit in
    // 8000, but together they make 10000. Two entries stay well below max_entries, so only the
    // size can be the cause.
    make_tar(temp.path() / "big.tar.gz",
             {{"file", "a", std::string(5000, 'a')}, {"file", "b", std::string(5000, 'b')}});
    const auto limited =
        extract_archive(temp.path() / "big.tar.gz", staging(), {.max_total_bytes = 8000, .max_entries = 10});
    EXPECT_EQ(kestrune::test::error_text(limited), "the package unpacks to more than its limit");
}

// Pins the boundary with a limit of 3: two and three entries unpack, four are refused. An
// off-by-one in the comparison would break the middle or the last case.
TEST_F(Extraction, TheEntryLimitAllowsExactlyThatManyEntries) {
    struct Case {
        std::size_t entries;
        const char* error;  // "" for a success
    };
    const Case cases[] = {{2, ""}, {3, ""}, {4, "the package has too many entries"}};
    for (const auto& c : cases) {
        fake::TempDir dir;
        std::vector<std::tuple<std::string, std::string, std::string>> entries;
        for (std::size_t i = 0; i < c.entries; ++i) entries.emplace_back("file", "f" + std::to_string(i), "x");
        const auto archive = dir.path() / "many.tar.gz";
        make_tar(archive, entries);
        const auto into = dir.path() / "staging";
        fs::create_directories(into);
        // The byte limit of 1 MiB is far above these one-byte files, so only the entry count
        // decides.
        const auto result = extract_archive(archive, into, {.max_total_bytes = 1 << 20, .max_entries = 3});
        EXPECT_EQ(kestrune::test::error_text(result), c.error) << c.entries << " entries";
    }
}

// Entry names are cleaned of "." and doubled slashes, but a ".." component is refused outright,
// even in "a/../b", which would end up inside. "b.." passes because the dots are merely part of a
// name. Absolute and empty names yield no path.
TEST(ArchivePaths, SafeNamesAndLinks) {
    EXPECT_EQ(safe_entry_path("./a//b/./c"), fs::path("a/b/c"));
    EXPECT_EQ(safe_entry_path("a/b.."), fs::path("a/b.."));
    EXPECT_EQ(safe_entry_path("a/../b"), std::nullopt);
    EXPECT_EQ(safe_entry_path("/a"), std::nullopt);
    EXPECT_EQ(safe_entry_path(""), std::nullopt);
    // The first argument is the link's own path, and the target is resolved from the folder
    // holding it. For "a/b/link", "../c" gives a/c. For "a/link", ".." reaches the top folder
    // itself, which is still allowed, while "../.." goes one above. "x/../../y" fails because the
    // walk leaves the top on the way.
    EXPECT_TRUE(link_stays_inside("a/b/link", "../c"));
    EXPECT_TRUE(link_stays_inside("a/link", ".."));
    EXPECT_FALSE(link_stays_inside("a/link", "../.."));
    EXPECT_FALSE(link_stays_inside("link", "x/../../y"));
    EXPECT_FALSE(link_stays_inside("link", "/x"));
    EXPECT_FALSE(link_stays_inside("link", ""));
}

// The decision rests on the text of the install-kind file next to the program. The same folder is
// taken through three states, and the install is located anew after each change, because the kind
// is a field of the returned value.
TEST(InstallKinds, OnlyAWritablePortableCopyUpdatesItself) {
    fake::TempDir temp;
    const auto folder = temp.path() / "kestrune-desktop";
    write_file(folder / "kestrune", "");
    auto location = locate_install(folder / "kestrune");
    // With no marker file the kind is empty, which counts as a development build and not as
    // portable.
    EXPECT_EQ(location.kind, std::nullopt);
    EXPECT_TRUE(kestrune::test::error_text(check_self_updatable(location))
                    .starts_with("this is a development build run from its build folder"));
    write_file(folder / "install-kind", "deb\n");
    location = locate_install(folder / "kestrune");
    EXPECT_EQ(location.kind, "deb");
    EXPECT_TRUE(kestrune::test::error_text(check_self_updatable(location))
                    .starts_with("it was installed by the system's package manager"));
    // The blanks and the newline around the word must be trimmed, or a marker written by a shell
    // echo would not match.
    write_file(folder / "install-kind", "  portable \n");
    location = locate_install(folder / "kestrune");
    EXPECT_EQ(location.kind, "portable");
    EXPECT_TRUE(check_self_updatable(location).has_value());
    // The old copy's place is a hidden sibling of the install folder and not a folder inside it,
    // so replacing the folder doesn't carry it along.
    EXPECT_EQ(previous_install_path(location), temp.path() / ".kestrune-desktop.previous");
}

TEST(InstallKinds, PackagedLayoutsWithTheProgramInBin) {
    fake::TempDir temp;
    // The release tarball: <folder>/bin/kestrune, <folder>/install-kind.
    const auto portable = temp.path() / "kestrune-desktop";
    write_file(portable / "bin" / "kestrune", "");
    write_file(portable / "install-kind", "portable");
    auto location = locate_install(portable / "bin" / "kestrune");
    EXPECT_EQ(location.kind, "portable");
    // With the program in bin, the install folder is the one above it. Taking bin itself would
    // swap only part of the package and miss the marker.
    EXPECT_EQ(location.folder, portable);
    EXPECT_EQ(location.executable.lexically_relative(location.folder), fs::path("bin") / "kestrune");
    // The Debian package: /usr/bin/kestrune, /usr/lib/kestrune/install-kind.
    const auto usr = temp.path() / "usr";
    write_file(usr / "bin" / "kestrune", "");
    // Here the marker is not directly above bin but in lib/kestrune, so the lookup has to try that
    // place too.
    write_file(usr / "lib" / "kestrune" / "install-kind", "deb");
    location = locate_install(usr / "bin" / "kestrune");
    EXPECT_EQ(location.kind, "deb");
    EXPECT_TRUE(kestrune::test::error_text(check_self_updatable(location))
                    .starts_with("it was installed by the system's package manager"));
}

TEST(InstallKinds, PreviousInstallIsRemovedOnlyWithItsMarker) {
    fake::TempDir temp;
    // Nothing exists at this path; the location and the name of its previous copy can still be
    // worked out from the path alone.
    const auto location = locate_install(temp.path() / "app" / "kestrune");
    const auto previous = previous_install_path(location);
    write_file(previous / "kestrune", "old");
    // A folder with the right name but no install-kind is not taken for an old install: removal
    // reports an error and deletes nothing. Once the marker is added, the same call removes the
    // whole folder.
    EXPECT_FALSE(remove_previous_install(location).has_value());
    EXPECT_TRUE(fs::exists(previous / "kestrune"));
    write_file(previous / "install-kind", "portable");
    EXPECT_TRUE(remove_previous_install(location).has_value());
    EXPECT_FALSE(fs::exists(previous));
}

// A release server on https://127.0.0.1 with a certificate made for the test.
class ReleaseServer {
public:
    // Handlers are registered before the server starts listening. They run on the server's own
    // threads and read the fields at request time, so a test can change the answers between
    // requests.
    ReleaseServer(const fs::path& cert, const fs::path& key) : server_(cert.c_str(), key.c_str()) {
        server_.Get("/linux/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            accept_seen = req.get_header_value("Accept");
            ++feed_requests;
            res.status = feed_status;
            // The body is left unset when empty, so the default 204 answer goes out without
            // content.
            if (!feed_body.empty()) res.set_content(feed_body, "application/json");
        });
        server_.Get("/package.tar.gz", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            package_accept_seen = req.get_header_value("Accept");
            res.status = package_status;
            res.set_content(package, "application/octet-stream");
        });
        // Sends 64 KiB blocks without ever marking the end, and chunked encoding announces no
        // length. The client has to count for itself: 16 blocks make exactly 1 MiB and the next
        // one exceeds it.
        server_.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'e');
                return sink.write(block.data(), block.size());
            });
        });
        server_.Get("/stalled", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // Four bytes go out first, so the transfer has begun
                                                 // before it stalls. Later calls send nothing and
                                                 // wait up to 100 times 50 ms, about 5 seconds, which
                                                 // is longer than the 2 seconds the test settings
                                                 // allow for a slow download.
                                                 if (offset == 0) return sink.write("some", 4);
                                                 for (int i = 0; i < 100 && !stopping_; ++i)
                                                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                                 // Returning false ends the response; that happens
                                                 // only at shutdown, so until then the provider is
                                                 // called again and the stall goes on.
                                                 return !stopping_.load();
                                             });
        });
        server_.Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            // The port is read when a request arrives. At registration it is still 0, because
            // binding comes later.
            res.set_header("Location", "http://127.0.0.1:" + std::to_string(port_) + "/package.tar.gz");
        });
        // Binding before the thread starts makes the port known to url() as soon as the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits up to roughly 5 seconds for the listening loop, so that the first request, or an
        // early stop(), meets a running server.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ReleaseServer() {
        // The flag goes first so that a stalled response leaves its wait within about 50 ms. Then
        // the listener is stopped, and the join follows because destroying a joinable std::thread
        // would end the process.
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

    // Guards the plain fields below, which are shared between the test's thread and the server's
    // handler threads.
    std::mutex mutex_;
    int feed_status = 204;
    std::string feed_body;
    int feed_requests = 0;
    std::string accept_seen;
    std::string package;
    int package_status = 200;
    std::string package_accept_seen;

private:
    httplib::SSLServer server_;
    // Atomic because the stalled response polls it without holding the mutex.
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

// Fixture with a complete update scene: a running copy under "apps", a packed release, two signing
// keys and the https server. A test publishes a release with offer(), then builds an updater from
// settings() and drives it, or calls install_offered() for the whole course. Comparing snapshot()
// with the one taken in SetUp shows whether anything under "apps" changed.
class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp keeps the test body from running, so the body never meets the server
        // pointer that is still null.
        if (run("command -v minisign >/dev/null && command -v openssl >/dev/null") != 0)
            GTEST_SKIP() << "minisign and openssl are needed";
        const auto dir = temp.path();
        ASSERT_EQ(run("cd " + shell_quoted(dir) +
                      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2"
                      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost >/dev/null 2>&1"
                      " && minisign -G -W -p update.pub -s update.key >/dev/null 2>&1"
                      " && minisign -G -W -p other.pub -s other.key >/dev/null 2>&1"),
                  0);
        // The running copy.
        write_file(install() / "kestrune", "#!/bin/sh\necho old\n");
        fs::permissions(install() / "kestrune", fs::perms::owner_all);
        write_file(install() / "install-kind", "portable\n");
        // Only the old copy has this file. Its absence after an update proves that the folder was
        // replaced and not merged.
        write_file(install() / "notes.txt", "old notes");
        // The release tarball: one folder holding the new copy.
        write_file(dir / "release/kestrune-desktop-2.0.0/kestrune", "#!/bin/sh\necho new\n");
        fs::permissions(dir / "release/kestrune-desktop-2.0.0/kestrune", fs::perms::owner_all);
        write_file(dir / "release/kestrune-desktop-2.0.0/install-kind", "portable\n");
        ASSERT_EQ(run("cd " + shell_quoted(dir / "release") + " && tar -czf ../package.tar.gz kestrune-desktop-2.0.0"),
                  0);
        server = std::make_unique<ReleaseServer>(dir / "cert.pem", dir / "key.pem");
        server->package = read_file(dir / "package.tar.gz");
        // Taken once the running copy is complete, as it is the reference for "untouched".
        before = snapshot();
    }
    fs::path install() const { return temp.path() / "apps" / "kestrune-desktop"; }
    // Signs the package on disk, not the server's copy in memory, and returns the whole signature
    // file as base64. The key is the stem of a key file, "update" or "other". EXPECT_EQ is used
    // because ASSERT_EQ can't be used in a function that returns a value.
    std::string sign(const std::string& key = "update") {
        EXPECT_EQ(run("cd " + shell_quoted(temp.path()) + " && minisign -S -s " + key +
                      ".key -m package.tar.gz -x package.minisig -t 'kestrune 2.0.0' >/dev/null 2>&1"),
                  0);
        const auto text = read_file(temp.path() / "package.minisig");
        // Base64 turns 3 bytes into 4, so twice the size plus 4 is ample: 300 bytes need 400
        // characters and get 604. The string is cut to the bytes read afterwards.
        std::string encoded(text.size() * 2 + 4, '\0');
        // -w0 turns off line wrapping, so the output is one unbroken line that can go straight
        // into the feed.
        FILE* pipe = popen(("base64 -w0 " + shell_quoted(temp.path() / "package.minisig")).c_str(), "r");
        const auto n = fread(encoded.data(), 1, encoded.size(), pipe);
        pclose(pipe);
        encoded.resize(n);
        return encoded;
    }
    std::string pubkey_base64() {
        FILE* pipe = popen(("base64 -w0 " + shell_quoted(temp.path() / "update.pub")).c_str(), "r");
        std::string encoded(1024, '\0');
        // The read happens first, as the argument of resize, so it fills the 1024-byte buffer
        // before the string is cut to the length received.
        encoded.resize(fread(encoded.data(), 1, encoded.size(), pipe));
        pclose(pipe);
        return encoded;
    }
    LinuxUpdaterSettings settings() {
        LinuxUpdaterSettings s;
        // The updater fills in {{target}}; the server answers under /linux/, so that is what it
        // must become.
        s.endpoint = server->url("/{{target}}/latest.json");
        s.pubkey_base64 = pubkey_base64();
        s.ca_file = (temp.path() / "cert.pem").string();
        s.executable = install() / "kestrune";
        // Must stay below the roughly 5 seconds that /stalled waits in one call, and short enough
        // to keep the test quick.
        s.min_speed_time = std::chrono::seconds(2);
        return s;
    }
    std::unique_ptr<platform::UpdaterHandle> updater(const LinuxUpdaterSettings& s) {
        // The running version is given as 1.9.0, so the 2.0.0 that offer() publishes counts as
        // newer. On failure the caller gets a null pointer and has to check it.
        auto made = obtain_linux_updater(s, "1.9.0");
        EXPECT_TRUE(made.has_value()) << kestrune::test::error_text(made);
        return made ? std::move(*made) : nullptr;
    }
    void offer(const std::string& url, const std::string& signature) {
        // The status and the body change under one lock, so a request can't see one without the
        // other.
        std::lock_guard lock(server->mutex_);
        server->feed_status = 200;
        server->feed_body = nlohmann::json{{"version", "2.0.0"},
                                           {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
                                .dump();
    }
    // Every file under the apps folder with its content.
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> files;
        // Folders are recorded as "<dir>", so even an empty staging folder left behind would show
        // up. Permissions are not part of the comparison.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path() / "apps"))
            files[fs::relative(entry.path(), temp.path() / "apps").string()] =
                entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
        return files;
    }
    support::Status install_offered() {
        auto u = updater(settings());
        if (!u) return std::unexpected("no updater");
        const auto found = u->check();
        // Two layers: the outer one is empty when the check failed, the inner one when there is no
        // newer release. Both must be passed before the double dereference below.
        if (!found || !*found) return std::unexpected("no update found");
        return u->download_and_install(**found);
    }

    // Declared before the server, so it is destroyed after it: the files go away only once the
    // server has stopped.
    fake::TempDir temp;
    std::unique_ptr<ReleaseServer> server;
    std::map<std::string, std::string> before;
};

TEST_F(Updater, NoUpdateOn204AndAcceptJson) {
    auto u = updater(settings());
    ASSERT_TRUE(u);
    const auto result = u->check();
    ASSERT_TRUE(result.has_value()) << result.error();
    // A 204 answer is a success without an update, not an error: the outer result holds a value
    // and the optional in it is empty.
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(server->accept_seen, "application/json");
    EXPECT_EQ(server->feed_requests, 1);
}

TEST_F(Updater, InstallsASignedPackageBySwappingTheFolder) {
    offer(server->url("/package.tar.gz"), sign());
    ASSERT_TRUE(install_offered().has_value());
    EXPECT_EQ(server->package_accept_seen, "application/octet-stream");
    EXPECT_EQ(read_file(install() / "kestrune"), "#!/bin/sh\necho new\n");
    EXPECT_FALSE(fs::exists(install() / "notes.txt"));
    // The old version waits beside it; no download or staging is left.
    const auto previous = temp.path() / "apps" / ".kestrune-desktop.previous";
    EXPECT_EQ(read_file(previous / "kestrune"), "#!/bin/sh\necho old\n");
    // The exact listing catches a forgotten download or staging folder, as these would appear as
    // extra names here.
    EXPECT_EQ(listing(temp.path() / "apps"), (std::set<std::string>{"kestrune-desktop", ".kestrune-desktop.previous"}));
    ASSERT_TRUE(remove_previous_install(locate_install(install() / "kestrune")).has_value());
    EXPECT_EQ(listing(temp.path() / "apps"), std::set<std::string>{"kestrune-desktop"});
}

// Each case spoils one thing about an otherwise good release and expects its own message and an
// unchanged "apps" folder. Both signatures are made once, before the loop, from the intact package
// on disk.
TEST_F(Updater, RefusalsLeaveTheInstallUntouched) {
    const auto good = sign();
    const auto other_key = sign("other");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* error;
    };
    const Case cases[] = {
        {"tampered",
         [&] {
             offer(server->url("/package.tar.gz"), good);
             // Flips one bit in the server's copy only. The signature still belongs to the intact
             // package, so verification has to fail.
             server->package[100] ^= 1;
         },
         "the signature does not match the package"},
        {"other key", [&] { offer(server->url("/package.tar.gz"), other_key); },
         "the signature was made with another key"},
        {"not base64", [&] { offer(server->url("/package.tar.gz"), "%%%"); },
         "the package's signature is not valid base64"},
        {"not minisign", [&] { offer(server->url("/package.tar.gz"), "aGVsbG8="); },
         "the signature is not a minisign signature"},
        {"http url", [&] { offer("http://127.0.0.1:1/package.tar.gz", good); },
         "the package's address does not use https"},
        {"redirect to http", [&] { offer(server->url("/to-http"), good); },
         "the server redirected to a URL that does not use https"},
        {"status",
         [&] {
             offer(server->url("/package.tar.gz"), good);
             server->package_status = 404;
         },
         "Download request failed with status: 404"},
        {"endless", [&] { offer(server->url("/endless"), good); }, "the package is larger than 1 MiB"},
        {"stalled", [&] { offer(server->url("/stalled"), good); }, "the download stalled"},
    };
    for (const auto& c : cases) {
        // Undoes what an earlier case did to the package or its status; otherwise the flipped bit
        // or the 404 would carry over into later cases.
        server->package = read_file(temp.path() / "package.tar.gz");
        server->package_status = 200;
        c.arrange();
        auto s = settings();
        // Lowers the limit to 1 MiB so that the endless download is cut off after little data; the
        // real package is far smaller.
        s.max_package = 1u << 20;
        auto u = updater(s);
        ASSERT_TRUE(u);
        const auto found = u->check();
        // The check itself must succeed in each case. A bad address or signature is reported only
        // by download_and_install.
        ASSERT_TRUE(found.has_value() && found->has_value()) << c.name;
        const auto installed = u->download_and_install(**found);
        ASSERT_FALSE(installed.has_value()) << c.name;
        EXPECT_TRUE(installed.error().starts_with(c.error)) << c.name << ": " << installed.error();
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(Updater, FeedFailures) {
    auto u = updater(settings());
    ASSERT_TRUE(u);
    {
        std::lock_guard lock(server->mutex_);
        server->feed_status = 200;
        // Twice the 1 MiB the updater accepts for a feed, so the size is refused before the
        // content matters.
        server->feed_body = std::string(2u << 20, ' ');
    }
    EXPECT_EQ(kestrune::test::error_text(u->check()), "response body over 1 MiB");
    {
        std::lock_guard lock(server->mutex_);
        server->feed_status = 500;
        server->feed_body = "oops";
    }
    // The same updater object is used again, which shows that one failed check does not spoil the
    // next.
    EXPECT_TRUE(
        kestrune::test::error_text(u->check()).starts_with("Could not fetch a valid release JSON from the remote"));
    // A certificate the updater does not trust.
    auto untrusting = settings();
    // Without the CA file, the self-signed certificate has nothing to vouch for it, so the check
    // must fail and not fall back to an unverified connection.
    untrusting.ca_file.clear();
    auto strict = updater(untrusting);
    EXPECT_FALSE(strict->check().has_value());
}

// Settings are built anew before each attempt, so only one thing is wrong at a time and the
// message can be tied to it.
TEST_F(Updater, ObtainingFails) {
    auto s = settings();
    s.endpoint = "http://127.0.0.1/{{target}}/latest.json";
    EXPECT_EQ(kestrune::test::error_text(obtain_linux_updater(s, "1.9.0")),
              "The configured updater endpoint must use a secure protocol like `https`.");
    s = settings();
    s.endpoint.clear();
    EXPECT_EQ(kestrune::test::error_text(obtain_linux_updater(s, "1.9.0")), "Updater does not have any endpoints set.");
    s = settings();
    s.pubkey_base64 = "bm90IGEga2V5";
    EXPECT_TRUE(kestrune::test::error_text(obtain_linux_updater(s, "1.9.0"))
                    .starts_with("the configured update key is unusable"));
    // This time the settings are good and the install is at fault: the marker now says the copy
    // belongs to the package manager.
    write_file(install() / "install-kind", "deb");
    EXPECT_TRUE(kestrune::test::error_text(obtain_linux_updater(settings(), "1.9.0"))
                    .starts_with("it was installed by the system's package manager"));
    // All of these refusals come before any network traffic, so the feed was never asked.
    EXPECT_EQ(server->feed_requests, 0);
}

}  // namespace

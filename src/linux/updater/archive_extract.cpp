/*
 * Unpacks a tar archive entry by entry, reading through one libarchive handle and writing to disk
 * through another. Each header has its name, type, link target and declared size checked before
 * that entry is written; then its path is rewritten to lie below the canonical staging folder and
 * its data is copied block by block. The first refusal or error ends the run. The two path helpers
 * work on the text of the names alone and never look at the disk.
 */
#include "linux/updater/archive_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrune::linux_updater {

namespace {

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Splits at slashes and drops empty parts, so "a//b/" gives "a" and "b". The parts are views into
// name, which must outlive them.
std::vector<std::string_view> components(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // With <= a trailing slash leads to one more round at start == size, whose part is empty and
    // dropped; start then passes the size and the loop ends.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const auto part = name.substr(start, end - start);
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string error_of(archive* a) {
    // libarchive returns null when it has recorded no error text.
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown archive error";
}

}  // namespace

// "./app//bin/" gives "app/bin". "a/../b" is refused although it would stay inside, because no
// ".." is ever resolved here.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::filesystem::path out;
    for (const auto part : components(name)) {
        if (part == "..") return std::nullopt;
        if (part == ".") continue;
        out /= std::string(part);
    }
    // A name such as "./" leaves no parts; it stands for the root itself, which tarballs often
    // list as their first entry.
    if (out.empty()) return std::filesystem::path(".");
    return out;
}

// For a link at "app/bin/run" the depth starts at 2. The target "../lib/x" goes 1, 2, 3 and is
// accepted; "../../../x" goes 1, 0, -1 and is refused.
bool link_stays_inside(const std::filesystem::path& entry, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // Depth below the root, walking from the link's folder.
    long depth = 0;
    for (const auto& part : entry.parent_path()) {
        if (part == ".") continue;
        ++depth;
    }
    for (const auto part : components(target)) {
        if (part == ".") continue;
        if (part == "..") {
            // Checked at every step and not just at the end, so a target that leaves the root and
            // comes back in is refused too.
            if (--depth < 0) return false;
        } else {
            ++depth;
        }
    }
    return true;
}

support::Status extract_archive(const std::filesystem::path& archive_path, const std::filesystem::path& staging,
                                const ExtractLimits& limits) {
    // Entries are written by absolute path below the staging folder; its own
    // path must hold no symbolic link, or the link check would refuse them all.
    std::error_code error;
    const auto into = std::filesystem::canonical(staging, error);
    if (error) return support::fail("the staging folder is unusable (" + error.message() + ")");
    std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    if (!reader || !writer) return support::fail("out of memory");
    // Whatever compression libarchive knows is accepted, but only the tar formats are enabled, so
    // another container such as zip is not recognised.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    // The flags that hold for the rewritten (absolute) paths; absolute and ".."
    // entry names are refused by safe_entry_path before the rewrite.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
        return support::fail("the package is not a readable archive (" + error_of(reader.get()) + ")");

    std::uintmax_t total = 0;
    std::size_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        // A warning still delivers a usable header, so the entry goes on to the checks below.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            return support::fail("the package is not a readable archive (" + error_of(reader.get()) + ")");
        // Counted before the test, so exactly max_entries entries pass and the next one fails.
        if (++entries > limits.max_entries) return support::fail("the package has too many entries");

        const char* raw_name = archive_entry_pathname(entry);
        // Copied because the entry's pathname is replaced below, while the messages go on quoting
        // the name from the package.
        const std::string name = raw_name != nullptr ? raw_name : "";
        const auto relative = safe_entry_path(name);
        if (!relative) return support::fail("the package has an entry outside its folder (\"" + name + "\")");
        const auto type = archive_entry_filetype(entry);
        // libarchive keeps a hard link's target in a field of its own and not as a file type, so
        // the type test below would not catch it.
        if (archive_entry_hardlink(entry) != nullptr)
            return support::fail("the package has a hard link (\"" + name + "\")");
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return support::fail("the package has an entry that is not a file, folder or link (\"" + name + "\")");
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || !link_stays_inside(*relative, target))
                return support::fail("the package has a link pointing outside its folder (\"" + name + "\")");
        }
        if (type == AE_IFREG) {
            const auto size = archive_entry_size(entry);
            // The data loop returns as soon as total exceeds the limit, so this subtraction cannot
            // wrap, whereas adding size to total might. With a limit of 100 and a total of 70, a
            // size of 31 is refused.
            if (size < 0 || static_cast<std::uintmax_t>(size) > limits.max_total_bytes - total)
                return support::fail("the package unpacks to more than its limit");
        }
        // Drops the setuid, setgid and sticky bits: 04755 becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        archive_entry_set_pathname(entry, (into / *relative).c_str());

        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return support::fail("could not unpack \"" + name + "\" (" + error_of(writer.get()) + ")");
        if (type == AE_IFREG) {
            const void* block = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &length, &offset);
                if (read == ARCHIVE_EOF) break;
                if (read != ARCHIVE_OK)
                    return support::fail("the package is damaged at \"" + name + "\" (" + error_of(reader.get()) + ")");
                // The bytes that really arrive are counted as well, so the limit does not rest on
                // the size the header declares.
                total += length;
                if (total > limits.max_total_bytes) return support::fail("the package unpacks to more than its limit");
                // The offset is passed on because the blocks of a sparse file need not follow one
                // another directly.
                if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
                    return support::fail("could not unpack \"" + name + "\" (" + error_of(writer.get()) + ")");
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return support::fail("could not unpack \"" + name + "\" (" + error_of(writer.get()) + ")");
    }
    // Closed explicitly because libarchive puts off some folder modes and times until now; leaving
    // it to the deleter would lose an error from that step.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return support::fail("could not finish unpacking (" + error_of(writer.get()) + ")");
    return {};
}

}  // namespace kestrune::linux_updater

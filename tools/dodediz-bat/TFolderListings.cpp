#include "TFolderListings.h"

#include <climits>

#include "base/AsciiText.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz::batch {

namespace {

constexpr std::uint32_t WatchedChanges
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A folder listed this soon after its last change may change again within
// the same time stamp (the kernel's clock for file times is coarse).
constexpr std::int64_t RacyNs = 1000000000;

std::int64_t NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t ModifiedNs(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

const char* PathOf(const std::string& folder)
{
    return folder.empty() ? "." : folder.c_str();
}

} // namespace

TFolderListings::TFolderListings()
    : FNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

TFolderListings::~TFolderListings()
{
    if (FNotify >= 0)
        close(FNotify);
}

std::vector<std::string> TFolderListings::Matching(const std::string& folder, std::string_view name, bool& listed)
{
    if (FListings.size() >= MaxFolders && FListings.find(folder) == FListings.end())
        ForgetAll();
    TListing& listing = FListings[folder];
    // A new entry starts stale, so it is loaded here. A watched one is kept until Refresh marks it
    // stale; an unwatched one costs at least one stat per call.
    if (listing.Stale || (listing.Watch < 0 && !Unchanged(folder, listing)))
        Load(folder, listing);
    listed = listing.Listed;
    std::string folded = FoldedAsciiCase(name);
    auto count = listing.Hashes.find(Hash(folded));
    if (count == listing.Hashes.end() || count->second == 0)
        return {};
    auto spelt = listing.Spellings.find(folded);
    if (spelt == listing.Spellings.end()) {
        if (listing.Spellings.size() >= MaxSpellings)
            listing.Spellings.clear();
        // An empty result is kept too, so a name that merely shares a hash does not cause a
        // reading at each lookup; Change adds the name if it appears later.
        spelt = listing.Spellings.emplace(folded, Spell(folder, folded)).first;
    }
    return spelt->second;
}

std::uint64_t TFolderListings::Hash(std::string_view folded)
{
    // FNV-1a: equal folded names give equal hashes; a rare collision only
    // costs one more reading of the folder.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : folded)
        hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}

std::vector<std::string> TFolderListings::Spell(const std::string& folder, const std::string& folded)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(PathOf(folder))) {
        while (const dirent* entry = readdir(dir)) {
            if (FoldedAsciiCase(entry->d_name) == folded)
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

void TFolderListings::Change(TListing& listing, const std::string& name, bool added)
{
    std::string folded = FoldedAsciiCase(name);
    std::uint32_t& count = listing.Hashes[Hash(folded)];
    // Stops at zero: the unsigned count would otherwise wrap to 4294967295 and pass for a name
    // present.
    count = added ? count + 1 : (count > 0 ? count - 1 : 0);
    auto spelt = listing.Spellings.find(folded);
    if (spelt == listing.Spellings.end())
        return;
    auto& names = spelt->second;
    // Spell reads the folder as it is now, so the cached names may already reflect a change whose
    // event is still queued. Looking first keeps that event from adding a name twice.
    auto at = std::find(names.begin(), names.end(), name);
    if (added && at == names.end())
        names.push_back(name);
    else if (!added && at != names.end())
        names.erase(at);
}

bool TFolderListings::Unchanged(const std::string& folder, const TListing& listing) const
{
    struct stat st;
    // A folder that could not be reached counts as unchanged while that lasts; -1 means that stat
    // failed at loading too. One that exists but could not be opened is tried again.
    if (stat(PathOf(folder), &st) != 0)
        return !listing.Listed && listing.ModifiedNs < 0;
    // Changed at 10.0 s and listed at 10.4 s gives 0.4 s, less than RacyNs, so the folder is read
    // again; listed at 11.2 s, it is kept while device, inode and time match.
    return listing.Listed && st.st_dev == listing.Device && st.st_ino == listing.Inode
        && ModifiedNs(st) == listing.ModifiedNs && listing.ListedAtNs - listing.ModifiedNs >= RacyNs;
}

void TFolderListings::Load(const std::string& folder, TListing& listing)
{
    // Watched before it is read, so that no change falls between the two.
    if (FNotify >= 0 && listing.Watch < 0) {
        listing.Watch = inotify_add_watch(FNotify, PathOf(folder), WatchedChanges);
        if (listing.Watch >= 0)
            FFoldersOfWatch[listing.Watch].push_back(folder);
    }
    listing.Hashes.clear();
    listing.Spellings.clear();
    listing.Listed = false;
    listing.Stale = false;
    listing.ModifiedNs = -1;
    listing.ListedAtNs = NowNs();
    struct stat st;
    if (stat(PathOf(folder), &st) == 0) {
        listing.Device = st.st_dev;
        listing.Inode = st.st_ino;
        listing.ModifiedNs = ModifiedNs(st);
    }
    DIR* dir = opendir(PathOf(folder));
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir))
        ++listing.Hashes[Hash(FoldedAsciiCase(entry->d_name))];
    closedir(dir);
    listing.Listed = true;
}

void TFolderListings::Forget(int watch)
{
    // Removing a watch queues IN_IGNORED, which leads Refresh back here; the entry is gone by
    // then, so the second call does nothing.
    auto folders = FFoldersOfWatch.find(watch);
    if (folders == FFoldersOfWatch.end())
        return;
    for (const auto& folder : folders->second) {
        auto listing = FListings.find(folder);
        if (listing != FListings.end()) {
            listing->second.Watch = -1;
            listing->second.Stale = true;
        }
    }
    FFoldersOfWatch.erase(folders);
    inotify_rm_watch(FNotify, watch);
}

void TFolderListings::ForgetAll()
{
    // Events still queued for these watches find no folder in Refresh and are passed over.
    for (const auto& [watch, folders] : FFoldersOfWatch)
        inotify_rm_watch(FNotify, watch);
    FFoldersOfWatch.clear();
    FListings.clear();
}

void TFolderListings::Refresh()
{
    if (FNotify < 0)
        return;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(FNotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Changes were lost: every folder is read again.
                for (auto& [folder, listing] : FListings)
                    listing.Stale = true;
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // The name may now lead to another folder, or to none.
                Forget(event->wd);
                continue;
            }
            auto folders = FFoldersOfWatch.find(event->wd);
            if (folders == FFoldersOfWatch.end() || event->len == 0)
                continue;
            std::string name(event->name); // padded with NUL bytes
            for (const auto& folder : folders->second)
                Change(FListings[folder], name, (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0);
        }
        // A read hands over every event that fits: with room left for the
        // largest one, the queue was empty, and asking again would only be
        // told so.
        if (static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer)
            return;
    }
}

} // namespace dodediz::batch

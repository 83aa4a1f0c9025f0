#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

namespace dodediz::batch {

// The names in the folders that the program lookup searches, read once and
// kept up to date, so that a batch of many lines does not read every
// folder again for each line. Changes come from the kernel's change
// notifications (inotify), which report them before the call that made
// them returns: a program that one line creates is seen by the next line.
// Where notifications cannot be had, a folder is read again whenever its
// identity or modification time changed, or changed so recently that a
// later change could still share its time stamp.
class TFolderListings {
public:
    TFolderListings();
    ~TFolderListings();
    TFolderListings(const TFolderListings&) = delete;
    TFolderListings& operator=(const TFolderListings&) = delete;

    // Takes in the changes reported since the last call: call it once
    // before the calls to Matching of one lookup.
    void Refresh();

    // The names in `folder` ("" for the working directory) that equal
    // `name` ignoring ASCII letter case, in no particular order, as of the
    // last Refresh. Sets
    // `listed` to false when the folder cannot be read (then nothing is
    // returned; a name may still be there).
    std::vector<std::string> Matching(const std::string& folder, std::string_view name, bool& listed);

private:
    struct TListing {
        int Watch = -1; // the notification watch, -1 when none
        bool Listed = false;
        bool Stale = true;
        dev_t Device = 0;
        ino_t Inode = 0;
        std::int64_t ModifiedNs = -1;
        std::int64_t ListedAtNs = 0;
        // How many names of the folder fold to each hash: a folder that
        // fills with thousands of pages costs a few bytes per page.
        std::unordered_map<std::uint64_t, std::uint32_t> Hashes;
        // The spellings of the folded names that lookups asked for and the
        // folder holds, read when first asked and then kept up to date.
        std::unordered_map<std::string, std::vector<std::string>> Spellings;
    };

    static std::uint64_t Hash(std::string_view folded);
    static std::vector<std::string> Spell(const std::string& folder, const std::string& folded);
    void Change(TListing& listing, const std::string& name, bool added);

    void Load(const std::string& folder, TListing& listing);
    bool Unchanged(const std::string& folder, const TListing& listing) const;
    void Forget(int watch);
    void ForgetAll();

    // Lines may name programs in any number of folders, and any number of
    // names; beyond this many the listings start afresh.
    static constexpr std::size_t MaxFolders = 256;
    static constexpr std::size_t MaxSpellings = 64;

    int FNotify = -1;
    std::map<std::string, TListing> FListings;
    std::unordered_map<int, std::vector<std::string>> FFoldersOfWatch; // one folder may have several names
};

} // namespace dodediz::batch

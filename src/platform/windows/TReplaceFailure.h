#pragma once

namespace dodediz {

// A fault seam for tests: while one lives, the file layer's replacement of
// an existing file on its thread fails as ReplaceFileW fails with
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, which Wine never does: the old file
// has been moved away, to the backup name when one was given (else to one
// of the system's own), and the new one was not moved in. With
// `nameTakenMeanwhile`, another program makes a folder of the old name
// right then. Nothing in the programs makes one.
class TReplaceFailure {
public:
    explicit TReplaceFailure(bool nameTakenMeanwhile = false);
    ~TReplaceFailure();
    TReplaceFailure(const TReplaceFailure&) = delete;
    TReplaceFailure& operator=(const TReplaceFailure&) = delete;

    // The one living on this thread, if any.
    static TReplaceFailure* Active();

    // What ReplaceFileW(replaced, replacement, backup, ...) does then:
    // returns false with the thread's last error set.
    bool Replace(const wchar_t* replaced, const wchar_t* backup) const;

private:
    TReplaceFailure* FOuter;
    bool FNameTakenMeanwhile;
};

} // namespace dodediz

// dodediz-job logout: the REST app's entry removed from the secret store.

#include "JobCommand.h"
#include "PayPalAccess.h"
#include "SecretInput.h"
#include "TCommandArgs.h"

#include "links/ISecretStore.h"
#include "links/TPayPalCredentials.h"
#include "platform/FileAccess.h"

#include <ostream>

namespace dodediz::jobcli {

namespace {

// Tries the store first and then looks for the credentials file. A store that is unavailable does
// not end the command, so the user still hears about the file.
int RunLogout(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, { "--sandbox" });
    parsed.Names(0, 0);
    // Chosen by the same function as in login, so with the same options, variables and current
    // folder both commands address the same entry.
    const TPayPalEnvironment environment = LoginEnvironment(parsed.Has("--sandbox"));
    const std::unique_ptr<ISecretStore> store = CommandLineSecretStore(InputIsTerminal());
    // Stays ExitDone when the store held no entry, so a second logout succeeds as well; only an
    // unavailable store changes it.
    int code = ExitDone;
    try {
        const bool removed = store->Remove(environment);
        // One flag picks both halves of the sentence: "removed the REST app of ... from ..." or
        // "no REST app of ... in ...".
        output.Out << (removed ? "removed the REST app of " : "no REST app of ") << EnvironmentText(environment)
                   << (removed ? " from " : " in ") << store->Name() << "\n";
    } catch (const ESecretStoreUnavailable& error) {
        output.Err << "dodediz-job: " << error.Message() << ": nothing was removed\n";
        code = ExitFailed;
    }
    // The file is only reported, not deleted, and finding it does not alter the exit code.
    const std::string fileName = TPayPalCredentials::FileName(environment);
    if (StampOfFile(fileName, TLinkRule::Refuse))
        output.Out << "the credentials file \"" << fileName
                   << "\" is still there: delete it yourself if it should go too\n";
    return code;
}

} // namespace

const TJobCommand LogoutCommand { "logout", "[--sandbox]",
    "Remove the PayPal REST app's credentials from the secret store",
    "Removes the entry that \"dodediz-job login\" keeps in the system's secret\n"
    "store for PayPal's live site (or, with --sandbox or as login decides it,\n"
    "for the sandbox), and says whether a credentials file is still there: that\n"
    "file is yours to delete.\n"
    "\n"
    "Arguments:\n"
    "  --sandbox  the REST app of PayPal's sandbox\n",
    RunLogout };

} // namespace dodediz::jobcli

// dodediz-job login: the REST app's client id and secret, checked with
// PayPal and kept in the system's secret store.

#include "EUsageError.h"
#include "JobCommand.h"
#include "PayPalAccess.h"
#include "SecretInput.h"
#include "TCommandArgs.h"

#include "base/EDodedizError.h"
#include "links/ISecretStore.h"
#include "links/TPayPalCredentials.h"
#include "links/TPayPalRestApi.h"

#include <algorithm>
#include <ostream>

namespace dodediz::jobcli {

namespace {

// A credential PayPal gives is one word of printable ASCII.
std::string CheckedCredential(std::string text, const char* what)
{
    // Only blanks and tabs count as trimmable; other control characters stay in and are refused by
    // the check further down.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The end is trimmed before the start. A text of blanks alone is emptied by this loop, and the
    // erase after it then has nothing to remove.
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    if (text.empty()) {
        // Wiped before the throw, since the string's memory is released as the exception leaves.
        // The message names only which credential it was, never its text.
        WipeSecret(text);
        throw EDodedizError(std::string("no ") + what + " was given: nothing was stored");
    }
    // Accepts the codes 0x21 to 0x7E, so "ab cd" fails on its inner blank. Bytes above 0x7F fail
    // whichever way char is signed: as negative values they are not above ' ', as positive ones
    // they are not below 0x7F.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (!plain) {
        WipeSecret(text);
        throw EDodedizError(std::string("the ") + what
            + " holds blanks or characters PayPal's credentials never have: nothing was stored");
    }
    return text;
}

// Reads both credentials, has PayPal check them, and only then opens the store. An exception from
// any earlier step therefore leaves what was stored before untouched.
int RunLogin(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, { "--sandbox", "--stdin", "--file" });
    // Called only for its check: any plain argument throws, so a secret typed as an argument is
    // not taken as input.
    parsed.Names(0, 0);
    const bool fromStdin = parsed.Has("--stdin");
    // Tested before anything is read, so input from a pipe has to be announced with --stdin.
    if (!fromStdin && !InputIsTerminal())
        throw EUsageError("standard input is not a terminal: give the two lines with --stdin");
    const TPayPalEnvironment environment = LoginEnvironment(parsed.Has("--sandbox"));
    if (!fromStdin)
        output.Err << "The client id and secret of your REST app for " << EnvironmentText(environment)
                   << " (developer.paypal.com, Apps & Credentials):\n";

    TPayPalCredentials credentials;
    // The id is read first and the secret second, which fixes the order of the two lines under
    // --stdin. The id is echoed as it is typed, the secret is not.
    credentials.ClientId = CheckedCredential(ReadInputLine(output.Err, "Client ID: ", true), "client id");
    credentials.ClientSecret = CheckedCredential(ReadInputLine(output.Err, "Secret: ", false), "secret");
    credentials.Source = fromStdin ? "standard input" : "the terminal";

    // Only what PayPal takes is kept.
    TPayPalRestApi api(credentials, TPayPalRestApi::OptionsFor(environment));
    // Must stay ahead of Keep. The API object was given `credentials` without a move, because the
    // id and secret are needed again for storing.
    api.Authenticate();
    // Nobody answers a prompt of the desktop for a script.
    const std::unique_ptr<ISecretStore> store = CommandLineSecretStore(!fromStdin);
    // Declared outside the try block because the closing message still needs it.
    std::string where;
    // Only an unavailable store is turned into advice about --file; other exceptions pass through
    // unchanged.
    try {
        where = credentials.Keep(environment, store.get(), parsed.Has("--file"));
    } catch (const ESecretStoreUnavailable& error) {
        // Both ways out after Keep wipe the secret held here: this one before the new exception,
        // the other before the success message.
        WipeSecret(credentials.ClientSecret);
        throw EDodedizError(error.Message() + ": nothing was stored; dodediz-job login --file keeps them in \""
            + TPayPalCredentials::FileName(environment) + "\", readable by you only");
    }
    WipeSecret(credentials.ClientSecret);
    // The client id may be shown and helps to tell one app from another; the secret is left out of
    // the output.
    output.Out << "PayPal took the client id " << credentials.ClientId << "; kept in " << where << " for "
               << EnvironmentText(environment) << "\n";
    return ExitDone;
}

} // namespace

// The flags listed here have to match the set given to TCommandArgs in RunLogin, which throws on a
// flag it was not told of.
const TJobCommand LoginCommand { "login", "[--sandbox] [--stdin] [--file]",
    "Check a PayPal REST app's client id and secret and keep them in the secret store",
    "Asks for the client id, then for the secret without showing it, asks PayPal\n"
    "for a token with them, and keeps them only when PayPal took them: in the\n"
    "system's secret store (the Secret Service: GNOME Keyring, KWallet; the\n"
    "Credential Manager on Windows), one entry for the live site and one for the\n"
    "sandbox. \"dodediz-job links\" and the window's Payment Links then find them\n"
    "there. Nothing is kept when PayPal refuses them.\n"
    "\n"
    "Which PayPal: the sandbox with --sandbox, or when DODEDIZ_SANDBOX=1 or the\n"
    "current folder's paypal_cert_pem.txt is PayPal's sandbox certificate; the\n"
    "live site otherwise.\n"
    "\n"
    "Arguments:\n"
    "  --sandbox  the REST app of PayPal's sandbox\n"
    "  --stdin    read the client id and the secret as two lines of standard\n"
    "             input; no unlock prompt of the desktop is shown then\n"
    "  --file     where no secret store answers, keep them in the credentials\n"
    "             file instead, readable by you only:\n"
    "             $XDG_CONFIG_HOME/dodediz/paypal-credentials (default\n"
    "             ~/.config/dodediz/; %APPDATA%\\dodediz\\ on Windows),\n"
    "             paypal-credentials-sandbox for the sandbox\n"
    "\n"
    "Never put the secret on a command line: the shell keeps it in its history.\n",
    RunLogin };

} // namespace dodediz::jobcli

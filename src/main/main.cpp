#include "app/TApplication.h"
#include "app/TStartOptions.h"
#include "platform/CommandLineText.h"
#include "platform/DefaultBatchStarter.h"
#include "platform/ProcessHardening.h"
#include "ui/RunMainWindow.h"
#include "ui/TForm1.h"

#include "DodedizVersion.h"

#ifdef DODEDIZ_WITH_BUTTON_FORMS
#include "TButtonForms.h"
#endif

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#ifdef _WIN32
#include "platform/windows/MessageLog.h"

#include <QtGlobal>

#include <sstream>

namespace {

// The window is a program of the GUI subsystem: no console opens beside
// it, and what Qt and the program say while it runs goes to the error
// output it was given, else to its log in the user's profile.
void WriteMessage(const std::string& text)
{
    if (dodediz::HasErrorOutput()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    } else {
        dodediz::WriteToMessageLog(text);
    }
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    WriteMessage(qFormatLogMessage(type, context, message).toStdString() + "\n");
}

// std::cerr, for the program's own warnings, into the same place.
class TMessageBuffer : public std::stringbuf {
protected:
    int sync() override
    {
        WriteMessage(str());
        str({});
        return 0;
    }
};

} // namespace
#endif

int main(int argc, char* argv[])
{
    // The REST app's secret and the key's passphrase may come in the
    // environment: the batch and the browser never inherit the secret, the
    // passphrase goes to the batch alone, and no core dump takes either.
    dodediz::HardenProcess(
        { "DODEDIZ_PAYPAL_CLIENT_ID", "DODEDIZ_PAYPAL_CLIENT_SECRET" }, { dodediz::KeyPassphraseVariable });
    auto options = dodediz::TStartOptions::Read(argc, argv);
    if (!options.UsageError.empty()) {
        dodediz::WriteCommandLineText(
            "dodediz-gui: " + options.UsageError + "\n" + dodediz::TStartOptions::UsageLine() + "\n", true);
        return 2;
    }
    // Answered before the application object exists: no display is needed.
    if (options.ShowVersion || options.ShowHelp) {
        const std::string text = options.ShowVersion ? std::string("dodediz-gui ") + dodediz::ProgramVersion + "\n"
                                                     : std::string(dodediz::TStartOptions::HelpText());
        return dodediz::WriteCommandLineText(text, false) ? 0 : 1;
    }
#ifdef _WIN32
    qInstallMessageHandler(HandleQtMessage);
    static TMessageBuffer messages;
    std::cerr.rdbuf(&messages);
#endif
    // A job's folder is where its key is kept: it wins over the home folder.
    if (!options.JobFile.empty())
        options.EnterJobFolder(std::cerr);
    else if (options.StartInHome)
        dodediz::TStartOptions::EnterHomeFolder(std::cerr);

    dodediz::TApplication application(argc, argv);
    const auto start = [&options](dodediz::TForm1& window) {
#ifdef DODEDIZ_WITH_BUTTON_FORMS
        // The catalogue's Buy Now forms are made with the encryption tool's
        // own cryptography, with the key files of the working folder.
        window.SetButtonForms(std::make_unique<dodediz::encrypt::TButtonForms>(""));
#endif
        if (!options.JobFile.empty())
            window.LoadJob(options.JobFile);
    };
    // Run.bat is run by our batch interpreter beside the program.
    return dodediz::RunMainWindow(application, dodediz::MakeDefaultBatchStarter(), start);
}

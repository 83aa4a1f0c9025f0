/*
 * Runs a Payment Links sync, or a change or removal of the PayPal credentials, as a chain of steps
 * that alternate between a worker thread and the window's thread. RunStep starts the work and
 * StepEnded joins the worker and calls the continuation, which reads the outcome from the shared
 * session and picks the next step. One session exists at a time, from Begin until End or Abort,
 * and a step must have been joined before the next starts. Work never touches a widget: it leaves
 * results, or a failure kind and text, in the session.
 */
#include "ui/TLinkSyncDriver.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "job/TProject.h"
#include "links/ISecretStore.h"
#include "links/TLinkPlan.h"
#include "links/TLinkSync.h"
#include "links/TPayPalCredentials.h"
#include "links/TPayPalRestApi.h"
#include "platform/FileAccess.h"
#include "ui/TPayPalAppDialog.h"
#include "ui/TRunDriver.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace dodediz {

namespace {

TApplication& App()
{
    return *TApplication::Instance();
}

// The desktop may ask to unlock its store: someone is at the window.
std::unique_ptr<ISecretStore> WindowSecretStore()
{
    TSecretStoreOptions options;
    options.AllowUnlockPrompt = true;
    return MakeSystemSecretStore(options);
}

// The length is passed explicitly, so the text is not cut at an embedded zero byte.
QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

// How far the calls have come, written by the worker, read by the caption's
// timer.
class TWindowSyncReport : public ILinkSyncReport {
public:
    // -1 means that no total is known yet; UpdateCaption then leaves the window's caption as it
    // is.
    std::atomic<int> Total { -1 };
    std::atomic<int> Done { 0 };

    // The box shows the result's problems, which are these lines.
    void Line(const std::string&) override { }
    void BeginProgress(int total) override
    {
        // Done is cleared before Total is set: the caption's timer reads Total first, so it cannot
        // pair a new total with an old count.
        Done = 0;
        Total = total;
    }
    void ShowProgress(int done) override { Done = done; }
    void EndProgress() override { }
};

} // namespace

// What a sync holds between its steps, shared with the worker thread that
// runs a step: the window's side touches it only between two steps.
struct TLinkSyncSession {
    // The kind decides how the window goes on: Refused can lead to new credentials being asked
    // for, NoStore to another place to keep them, Stopped to a silent end while typed credentials
    // are checked.
    enum class TFailure { None, Refused, NoStore, Stopped, Other };

    // Set for a sync only; ShowFailure takes its presence as the sign that the notes belong in the
    // box.
    std::unique_ptr<TProject> Job;
    std::vector<std::string> Notes;
    TPayPalEnvironment Environment = TPayPalEnvironment::Live;
    std::unique_ptr<ISecretStore> Store;
    TCredentialSearch Search;
    std::optional<TPayPalCredentials> Credentials;
    // Typed into the dialog, and where they are to go.
    TPayPalCredentials Typed;
    TKeepCredentials Keep = TKeepCredentials::SecretStore;
    std::string KeptIn;
    bool Removed = false;
    std::unique_ptr<TPayPalRestApi> Api;
    TWindowSyncReport Report;
    // Built on Job, Api and Report, which are declared earlier and so are destroyed after it.
    std::unique_ptr<TLinkSync> Sync;
    std::optional<TLinkPlan> Plan;
    TLinkSyncResult Result;
    // How the last step failed.
    TFailure Failure = TFailure::None;
    std::string Error;

    // Must be joined or detached before it is assigned again or the session is destroyed, or
    // std::thread ends the program.
    std::thread Worker;
    std::mutex Lock;
    std::condition_variable StepDone;
    // StepRunning and Abandoned are read and written under Lock while a worker may run.
    bool StepRunning = false;
    bool Abandoned = false; // the driver has let it go: post nothing
    // Atomic because the worker tests it without taking Lock.
    std::atomic<bool> Stopped { false };

    // Runs on the worker's thread when a detached step holds the last reference to the session.
    ~TLinkSyncSession()
    {
        WipeSecret(Typed.ClientSecret);
        if (Credentials)
            WipeSecret(Credentials->ClientSecret);
    }
};

TLinkSyncDriver::TLinkSyncDriver(QWidget* window)
    : TLinkSyncDriver(window, TIntervals())
{
}

TLinkSyncDriver::TLinkSyncDriver(QWidget* window, TIntervals intervals)
    : QObject(window)
    , FWindow(window)
    , FIntervals(intervals)
    , FCaptionTimer(new QTimer(this))
{
    // Single shot, because the wait before the first caption differs from the later ones;
    // UpdateCaption starts it again itself.
    FCaptionTimer->setSingleShot(true);
    connect(FCaptionTimer, &QTimer::timeout, this, &TLinkSyncDriver::UpdateCaption);
}

// The wait is bounded so that closing the window does not hang on a slow network. Abort comes
// first, so no continuation can reach the driver afterwards.
TLinkSyncDriver::~TLinkSyncDriver()
{
    Abort(std::chrono::milliseconds(1500));
    for (auto& [environment, credentials] : FSessionCredentials)
        WipeSecret(credentials.second);
}

QString TLinkSyncDriver::EnvironmentText(TPayPalEnvironment environment)
{
    return environment == TPayPalEnvironment::Sandbox ? QStringLiteral("PayPal's sandbox")
                                                      : QStringLiteral("PayPal's live site");
}

bool TLinkSyncDriver::Begin(TPurpose purpose)
{
    // One run at a time: a second click while a session exists does nothing.
    if (FSession)
        return false;
    FSession = std::make_shared<TLinkSyncSession>();
    // Chosen once here, so that each step of the run looks up, checks and reports credentials for
    // the same PayPal site.
    FSession->Environment = PayPalEnvironmentOf("");
    FPurpose = purpose;
    return true;
}

void TLinkSyncDriver::Start(const TProject& job, const std::vector<std::string>& notes)
{
    if (job.ProductCount() == 0) {
        App().ShowMessage(QStringLiteral("Create Products or Load a Job"));
        return;
    }
    // The job the window had at the click: edits wait until the end, and
    // the worker reads its own copy.
    auto copy = std::make_unique<TProject>();
    const TJobSettings& settings = job.GetSettings();
    copy->SetPayPalUsername(settings.PayPalUsername);
    copy->SetCertId(settings.CertId);
    copy->SetLocation(settings.Location);
    copy->SetShipping(settings.Shipping);
    copy->SetCurrency(settings.Currency);
    copy->SetReturnUrl(settings.ReturnUrl);
    copy->SetCancelUrl(settings.CancelUrl);
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& product = job.GetProduct(i);
        copy->AddProduct(std::make_unique<TProduct>(product.GetName(), product.GetId(), product.GetAmount()));
    }
    // Refused before anything is asked: no currency, two products of one id.
    TLinkPlan::CheckJob(*copy);
    // Begin comes after the job's check, so a refused job leaves no session behind that would
    // block the next start.
    if (!Begin(TPurpose::Sync))
        return;
    FSession->Job = std::move(copy);
    FSession->Notes = notes;
    FindCredentials();
}

void TLinkSyncDriver::ChangeCredentials()
{
    // Credentials from these variables win over kept ones, so others typed here would have no
    // effect on a sync.
    if (TPayPalCredentials::InEnvironment()) {
        App().ShowMessage(QStringLiteral("The REST app comes from DODEDIZ_PAYPAL_CLIENT_ID and "
                                         "DODEDIZ_PAYPAL_CLIENT_SECRET: change them there."));
        return;
    }
    if (Begin(TPurpose::ChangeCredentials))
        FindCredentials();
}

void TLinkSyncDriver::ForgetCredentials()
{
    if (!Begin(TPurpose::Forget))
        return;
    // Dropped on this thread before the store is asked, so the next sync does not use them even if
    // the store fails.
    FSessionCredentials.erase(FSession->Environment);
    FSession->Store = WindowSecretStore();
    SetBusy(true);
    RunStep([](TLinkSyncSession& session) { session.Removed = session.Store->Remove(session.Environment); },
        [this] { Forgotten(); });
}

// Needs a session whose previous worker has been joined, which StepEnded sees to. The work reports
// back through the session only; the continuation runs later from the event loop, so callers
// should do nothing with the session after this call.
void TLinkSyncDriver::RunStep(std::function<void(TLinkSyncSession&)> work, std::function<void()> then)
{
    TLinkSyncSession& session = *FSession;
    session.Failure = TLinkSyncSession::TFailure::None;
    session.Error.clear();
    {
        // Set before the thread exists, so that an Abort arriving at once waits for the step
        // instead of taking it as ended.
        const std::lock_guard<std::mutex> lock(session.Lock);
        session.StepRunning = true;
    }
    // The worker keeps the session alive; the driver outlives every step
    // it does not abandon, and an abandoned one posts nothing.
    session.Worker = std::thread([shared = FSession, work = std::move(work), then = std::move(then), this] {
        TLinkSyncSession& mine = *shared;
        // An exception that leaves a thread's function ends the program, so each expected one
        // becomes a kind and a text for the continuation. The specific kinds are caught ahead of
        // the general ones, as the first handler that matches is taken.
        try {
            // Abort may have come before this thread got to run; the work is then not begun.
            if (mine.Stopped)
                throw EHttpAborted();
            work(mine);
        } catch (const EHttpAborted& error) {
            mine.Failure = TLinkSyncSession::TFailure::Stopped;
            mine.Error = error.Message();
        } catch (const EPayPalRefusedCredentials& error) {
            mine.Failure = TLinkSyncSession::TFailure::Refused;
            mine.Error = error.Message();
        } catch (const ESecretStoreUnavailable& error) {
            mine.Failure = TLinkSyncSession::TFailure::NoStore;
            mine.Error = error.Message();
        } catch (const EDodedizError& error) {
            mine.Failure = TLinkSyncSession::TFailure::Other;
            mine.Error = error.Message();
        } catch (const std::exception& error) {
            mine.Failure = TLinkSyncSession::TFailure::Other;
            mine.Error = error.what();
        }
        // The lock is held over both the test of Abandoned and the posting. Abort sets Abandoned
        // under the same lock, so once it has let go, no event can be posted to a driver that may
        // be gone.
        const std::lock_guard<std::mutex> lock(mine.Lock);
        mine.StepRunning = false;
        mine.StepDone.notify_all();
        if (!mine.Abandoned)
            QMetaObject::invokeMethod(
                this, [this, shared, then] { StepEnded(shared, then); }, Qt::QueuedConnection);
    });
}

void TLinkSyncDriver::StepEnded(const std::shared_ptr<TLinkSyncSession>& session, const std::function<void()>& then)
{
    // The event may have been queued just before Abort dropped the session, and a new one may have
    // begun since; a stale event must not drive it.
    if (session != FSession)
        return;
    // A box the user has open comes first: the next step (a question, the
    // final box) follows it rather than opening over it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != FDialog) {
        // Looks again every 100 ms until the box is closed. The session is compared anew each
        // time, and the timer is dropped if the driver is destroyed.
        QTimer::singleShot(100, this, [this, session, then] { StepEnded(session, then); });
        return;
    }
    // The worker has already marked its step as ended and has only to return, so this wait is
    // short. It also frees Worker for the next RunStep.
    JoinWorker();
    App().RunHandler([&] {
        try {
            then();
        } catch (...) {
            // Without this a continuation that throws would leave the session in place, and Begin
            // would refuse each later run. The exception then goes on to RunHandler.
            End();
            throw;
        }
    });
}

void TLinkSyncDriver::JoinWorker()
{
    if (FSession && FSession->Worker.joinable())
        FSession->Worker.join();
}

void TLinkSyncDriver::FindCredentials()
{
    TLinkSyncSession& session = *FSession;
    const auto typed = FSessionCredentials.find(session.Environment);
    // Only a sync takes the session's credentials directly. A change still searches, to learn
    // whether the store answers and which client id to offer in the dialog.
    if (FPurpose == TPurpose::Sync && !TPayPalCredentials::InEnvironment() && typed != FSessionCredentials.end()) {
        session.Credentials = TPayPalCredentials { typed->second.first, typed->second.second, "this session" };
        Prepare();
        return;
    }
    // The variables come first: with them no store is asked at all.
    if (!TPayPalCredentials::InEnvironment())
        session.Store = WindowSecretStore();
    SetBusy(true);
    // With the variables set, Store is empty and Find gets a null pointer for it.
    RunStep([](TLinkSyncSession& mine) { mine.Search = TPayPalCredentials::Find(mine.Environment, mine.Store.get()); },
        [this] { CredentialsFound(); });
}

void TLinkSyncDriver::CredentialsFound()
{
    SetBusy(false);
    TLinkSyncSession& session = *FSession;
    if (session.Failure != TLinkSyncSession::TFailure::None) {
        ShowFailure(session.Error);
        return;
    }
    // A change opens the dialog even when credentials were found; a sync does so only when there
    // are none.
    if (FPurpose == TPurpose::Sync && session.Search.Found) {
        session.Credentials = std::move(session.Search.Found);
        Prepare();
        return;
    }
    OpenDialog(QString());
}

void TLinkSyncDriver::OpenDialog(const QString& refusal)
{
    TLinkSyncSession& session = *FSession;
    // Empty when the store answered: it keeps what PayPal takes.
    QString storeProblem;
    // The text is shown in the dialog as the reason why the secret store cannot be chosen.
    if (!session.Store)
        storeProblem = QStringLiteral("No secret store is asked while DODEDIZ_PAYPAL_CLIENT_ID is set");
    else if (!session.Search.StoreAnswered)
        storeProblem = ToQt(session.Search.StoreProblem);
    QString clientId;
    // Credentials already used in this run, such as those PayPal has just refused, come before
    // what the search found. The secret itself is not handed to the dialog.
    if (session.Credentials)
        clientId = ToQt(session.Credentials->ClientId);
    else if (session.Search.Found)
        clientId = ToQt(session.Search.Found->ClientId);
    auto* dialog = new TPayPalAppDialog(FWindow, EnvironmentText(session.Environment), storeProblem,
        ToQt(TPayPalCredentials::FileName(session.Environment)), clientId);
    // Qt deletes the dialog after it closes; FDialog is a QPointer and turns null by itself, which
    // the later steps test.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    FDialog = dialog;
    if (!refusal.isEmpty())
        dialog->ShowRefusal(refusal);
    connect(dialog, &TPayPalAppDialog::Submitted, this, &TLinkSyncDriver::CheckTyped);
    // While a check runs, End would block the window on joining the worker. The run is left alone
    // here and TypedChecked ends it once it finds the dialog gone.
    connect(dialog, &QDialog::rejected, this, [this] {
        // Cancelled: nothing is asked or changed.
        if (FSession && !FSession->StepRunning)
            End();
    });
    // Returns at once; the run goes on from the dialog's signals.
    dialog->open();
}

void TLinkSyncDriver::CheckTyped(const QString& clientId, const QString& secret)
{
    if (!FSession || !FDialog)
        return;
    TLinkSyncSession& session = *FSession;
    session.Typed = TPayPalCredentials { ToStd(clientId), ToStd(secret), "the dialog" };
    // Read now, on the window's thread, as the worker must not touch the dialog.
    session.Keep = FDialog->Keep();
    RunStep(
        [](TLinkSyncSession& mine) {
            // Only what PayPal takes is kept.
            TPayPalRestApi(mine.Typed, TPayPalRestApi::OptionsFor(mine.Environment)).Authenticate();
            switch (mine.Keep) {
            case TKeepCredentials::SecretStore:
                mine.KeptIn = mine.Typed.Keep(mine.Environment, mine.Store.get(), false);
                break;
            case TKeepCredentials::File:
                TPayPalCredentials::WriteFile(mine.Environment, mine.Typed.ClientId, mine.Typed.ClientSecret);
                mine.KeptIn = TPayPalCredentials::FileName(mine.Environment);
                break;
            // Nothing is written here: the map belongs to the window's thread, and TypedChecked
            // fills it.
            case TKeepCredentials::Session:
                mine.KeptIn = "this session";
                break;
            }
        },
        [this] { TypedChecked(); });
}

void TLinkSyncDriver::TypedChecked()
{
    TLinkSyncSession& session = *FSession;
    // The dialog was closed during the check. What the worker has kept by then stays kept, but a
    // sync does not go on.
    if (!FDialog) {
        End();
        return;
    }
    switch (session.Failure) {
    case TLinkSyncSession::TFailure::None:
        break;
    // The dialog stays open so that another place can be chosen; submitting again repeats the
    // whole check.
    case TLinkSyncSession::TFailure::NoStore:
        FDialog->ShowNoStore(ToQt(session.Error));
        return;
    case TLinkSyncSession::TFailure::Stopped:
        End();
        return;
    case TLinkSyncSession::TFailure::Refused:
    case TLinkSyncSession::TFailure::Other:
        // The dialog stays open for another try, and CheckTyped fills Typed anew from it.
        WipeSecret(session.Typed.ClientSecret);
        FDialog->ShowRefusal(ToQt(session.Error));
        return;
    }
    FDialog->TakenByPayPal();
    // Cleared so that End does not close this dialog a second time.
    FDialog = nullptr;
    if (session.Keep == TKeepCredentials::Session)
        FSessionCredentials[session.Environment] = { session.Typed.ClientId, session.Typed.ClientSecret };
    session.Typed.Source = session.KeptIn;
    // A copy, so wiping the typed secret on the next line leaves the one the sync uses intact.
    session.Credentials = session.Typed;
    WipeSecret(session.Typed.ClientSecret);
    if (FPurpose == TPurpose::Sync) {
        Prepare();
        return;
    }
    // Put together before End, which drops the session that these strings live in.
    const std::string text = "PayPal took the client id " + session.Credentials->ClientId + "; kept in "
        + session.KeptIn + " for " + ToStd(EnvironmentText(session.Environment));
    End();
    App().ShowMessage(ToQt(text));
}

// Needs Credentials to be set. It can run twice in one sync: again with new credentials after
// PayPal refused the kept ones.
void TLinkSyncDriver::Prepare()
{
    TLinkSyncSession& session = *FSession;
    TLinkSyncOptions options;
    options.Account = session.Credentials->ClientId;
    session.Api
        = std::make_unique<TPayPalRestApi>(*session.Credentials, TPayPalRestApi::OptionsFor(session.Environment));
    session.Sync = std::make_unique<TLinkSync>(*session.Job, *session.Api, session.Report, options);
    SetBusy(true);
    // On a second pass the caption is already saved and may show progress; saving it again would
    // make that the title put back at the end.
    if (FCaption.isEmpty()) {
        FCaption = FWindow->windowTitle();
        FCaptionTimer->start(static_cast<int>(FIntervals.FirstCaption.count()));
    }
    RunStep([](TLinkSyncSession& mine) { mine.Plan = mine.Sync->Prepare(); }, [this] { Prepared(); });
}

void TLinkSyncDriver::Prepared()
{
    TLinkSyncSession& session = *FSession;
    // With credentials from the variables a dialog would not help, so their refusal is shown as a
    // plain failure.
    if (session.Failure == TLinkSyncSession::TFailure::Refused && !TPayPalCredentials::InEnvironment()) {
        // Kept credentials that PayPal no longer takes: new ones are asked
        // for, and the sync goes on with them.
        SetBusy(false);
        OpenDialog(ToQt(session.Error));
        return;
    }
    if (session.Failure != TLinkSyncSession::TFailure::None) {
        ShowFailure(session.Error);
        return;
    }
    TLinkPlan& plan = *session.Plan;
    if (!plan.LeftOver().empty()) {
        // The busy cursor is taken off while the question waits for an answer, and put back for
        // the calls.
        SetBusy(false);
        const std::string question = plan.LeftOverText() + ". Delete them at PayPal?";
        // The box runs its own event loop, so Abort can drop the session meanwhile; the plan and
        // session references must not be used until FSession has been tested again.
        const int answer = App().MessageBox(ToQt(question), App().Title(), mb::YesNo | mb::IconQuestion);
        // The window may have been closed while the question was open.
        if (!FSession)
            return;
        // Any other answer leaves the plan as it was made, and the sync goes on.
        if (answer == id::Yes)
            plan.DeleteLeftOver();
        SetBusy(true);
    }
    Execute();
}

void TLinkSyncDriver::Execute()
{
    RunStep([](TLinkSyncSession& mine) { mine.Result = mine.Sync->Execute(*mine.Plan); }, [this] { Executed(); });
}

// Needs a live session, so it is called before End. With credentials kept for this session it
// gives "PayPal's sandbox, with the REST app from this session."
std::string TLinkSyncDriver::EnvironmentLine() const
{
    std::string line = ToStd(EnvironmentText(FSession->Environment));
    if (FSession->Credentials)
        line += ", with the REST app from " + FSession->Credentials->Source;
    return line + ".";
}

void TLinkSyncDriver::Executed()
{
    TLinkSyncSession& session = *FSession;
    if (session.Failure != TLinkSyncSession::TFailure::None) {
        ShowFailure(session.Error + "\r\rThe links made before are kept in payment-links.csv.");
        return;
    }
    // The box's text is gathered in full before End: the result's summary, the environment, one
    // line per problem, then the notes, each set off by a blank line.
    std::string text = session.Result.Summary() + "\r" + EnvironmentLine();
    if (!session.Result.Problems.empty()) {
        text += "\r";
        for (const std::string& problem : session.Result.Problems)
            text += "\r" + problem;
    }
    for (const std::string& note : session.Notes)
        text += "\r\r" + note;
    End();
    App().ShowMessage(ToQt(text));
}

// The message may be the session's own Error, passed by reference, so it is copied into the text
// before End destroys the session.
void TLinkSyncDriver::ShowFailure(const std::string& message)
{
    std::string text = "Payment Links: " + message + "\r\r" + EnvironmentLine();
    if (FSession->Job)
        for (const std::string& note : FSession->Notes)
            text += "\r\r" + note;
    End();
    App().ShowMessage(ToQt(text));
}

void TLinkSyncDriver::Forgotten()
{
    TLinkSyncSession& session = *FSession;
    const std::string environment = ToStd(EnvironmentText(session.Environment));
    std::string text;
    if (session.Failure != TLinkSyncSession::TFailure::None) {
        text = session.Error + ": nothing was removed.";
        // The error becomes the start of the sentence: "store locked" gives "Store locked: nothing
        // was removed." The cast to unsigned char is needed because toupper is undefined for
        // negative values, which UTF-8 bytes can be.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    } else
        text = (session.Removed ? "Removed the REST app of " : "No REST app of ") + environment
            + (session.Removed ? " from " : " was kept in ") + session.Store->Name() + ".";
    const std::string fileName = TPayPalCredentials::FileName(session.Environment);
    // Only the secret store and this session were cleared; a credentials file is not deleted here,
    // so the user is told of it.
    if (StampOfFile(fileName, TLinkRule::Refuse))
        text += "\r\rThe credentials file \"" + fileName + "\" is still there: delete it yourself if it should go too.";
    End();
    App().ShowMessage(ToQt(text));
}

// The one way a run finishes apart from Abort. References into the session are dead afterwards, so
// callers copy what they still want to show first.
void TLinkSyncDriver::End()
{
    SetBusy(false);
    FCaptionTimer->stop();
    if (!FCaption.isEmpty())
        FWindow->setWindowTitle(FCaption);
    FCaption.clear();
    if (FDialog) {
        // Closing the dialog emits rejected, whose handler calls End; disconnecting first keeps
        // End from being entered again.
        FDialog->disconnect(this);
        FDialog->close();
        FDialog = nullptr;
    }
    JoinWorker();
    // Dropped before the signal, so that a listener sees IsRunning as false and can begin another
    // run.
    FSession.reset();
    Q_EMIT Ended();
}

// Unlike End it can come in the middle of a step, and it emits no Ended.
void TLinkSyncDriver::Abort(std::chrono::milliseconds bound)
{
    if (!FSession)
        return;
    // This reference keeps the lock and the condition alive after FSession is reset.
    const std::shared_ptr<TLinkSyncSession> session = FSession;
    // Stopped ends a step that has not begun its work, and the Api's Abort the calls under way.
    // Api is first made in Prepare; before that only the bound limits the wait for a running step.
    session->Stopped = true;
    if (session->Api)
        session->Api->Abort();
    {
        std::unique_lock<std::mutex> lock(session->Lock);
        // A create cut off is safe to send again later: its request id
        // makes no second link. The links file is written before the step
        // ends.
        session->StepDone.wait_for(lock, bound, [&] { return !session->StepRunning; });
        session->Abandoned = true;
        // The bound has passed: joining would go on waiting, so the thread is let go. It holds its
        // own reference to the session and finds Abandoned set when it ends.
        if (session->StepRunning && session->Worker.joinable())
            session->Worker.detach();
    }
    // Reached with a joinable thread only when the step ended in time, so there is nothing long
    // left to wait for.
    if (session->Worker.joinable())
        session->Worker.join();
    FSession.reset();
    if (FDialog) {
        FDialog->disconnect(this);
        FDialog->close();
        FDialog = nullptr;
    }
    FCaptionTimer->stop();
    if (!FCaption.isEmpty())
        FWindow->setWindowTitle(FCaption);
    FCaption.clear();
    SetBusy(false);
}

void TLinkSyncDriver::SetBusy(bool busy)
{
    // Qt stacks override cursors, so each one set must be restored exactly once. CredentialsFound
    // followed by End asks for false twice; the second call must not take off a cursor set
    // elsewhere.
    if (busy == FBusyCursor)
        return;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    FBusyCursor = busy;
}

void TLinkSyncDriver::UpdateCaption()
{
    // No restart here, so the timer stops by itself once the run is over.
    if (!FSession || FCaption.isEmpty())
        return;
    const int total = FSession->Report.Total;
    if (total >= 0) {
        const QString caption = TRunDriver::ProgressCaption(FCaption, FSession->Report.Done, total, "link");
        // The title is set only when the text differs, which spares the desktop needless updates.
        if (FWindow->windowTitle() != caption)
            FWindow->setWindowTitle(caption);
    }
    // Started again even while no total is known, so that progress shows soon after the calls
    // begin.
    FCaptionTimer->start(static_cast<int>(FIntervals.NextCaption.count()));
}

} // namespace dodediz

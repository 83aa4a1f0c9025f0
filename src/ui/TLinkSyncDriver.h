#pragma once

#include "links/PayPalEnvironment.h"
#include "ui/TPayPalAppDialog.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace dodediz {

class IButtonForms;
class TProject;
struct TLinkSyncSession;
struct TStoredCredentials;

// Drives a sync of the job's Payment Links from the window's event loop,
// the same sync `dodediz-job links` runs. Only a worker thread ever waits
// on the network, the secret store or the disk; each of its steps ends with
// one event posted to the loop, which takes the next step: the credentials
// found (or asked for in the "PayPal REST app" dialog and checked with
// PayPal), the account's list read and the plan made, the one question
// about left-over links, the calls, the final box. While the calls run the
// caption tells how many have ended, read from the worker's count by a
// timer: the window is not woken per call.
class TLinkSyncDriver : public QObject {
    Q_OBJECT
public:
    struct TIntervals {
        std::chrono::milliseconds FirstCaption { 500 };
        std::chrono::milliseconds NextCaption { 250 };
    };

    TLinkSyncDriver(QWidget* window, TIntervals intervals);
    explicit TLinkSyncDriver(QWidget* window);
    ~TLinkSyncDriver() override;

    // From the click until the final box was closed or the dialog
    // cancelled.
    bool IsRunning() const { return FSession != nullptr; }

    // Syncs a copy of the job's links in the working folder, then writes
    // the folder's catalogue page of that title; `notes` end the final box.
    void Start(const TProject& job, const std::vector<std::string>& notes, const std::string& catalogueTitle);
    // What makes the catalogue's Buy Now forms (nullptr: none).
    void SetButtonForms(IButtonForms* forms) { FForms = forms; }
    // The dialog alone: other credentials for the working folder's PayPal,
    // checked and kept as a sync's are.
    void ChangeCredentials();
    // Removes the credentials kept for the working folder's PayPal from the
    // secret store and from this session, and says what is left.
    void ForgetCredentials();

    // Stops the calls under way and waits, at most `bound`, for the sync
    // to write the links file; nothing more is shown.
    void Abort(std::chrono::milliseconds bound);

    // The "PayPal REST app" dialog while it is open.
    TPayPalAppDialog* Dialog() const { return FDialog; }

    // "PayPal's live site", "PayPal's sandbox".
    static QString EnvironmentText(TPayPalEnvironment environment);

Q_SIGNALS:
    // A sync, a change or a removal has ended, after its last box.
    void Ended();

private:
    enum class TPurpose { Sync, ChangeCredentials, Forget };

    bool Begin(TPurpose purpose);
    // Runs `work` on a worker thread; `then` follows on this thread once it
    // has ended, unless the session was ended or stopped meanwhile.
    void RunStep(std::function<void(TLinkSyncSession&)> work, std::function<void()> then);
    void StepEnded(const std::shared_ptr<TLinkSyncSession>& session, const std::function<void()>& then);
    void FindCredentials();
    void CredentialsFound();
    void OpenDialog(const QString& refusal);
    void CheckTyped(const QString& clientId, const QString& secret);
    void TypedChecked();
    void Prepare();
    void Prepared();
    void Execute();
    void Executed();
    void ShowFailure(const std::string& message);
    void Forgotten();
    void End();
    void JoinWorker();
    void SetBusy(bool busy);
    void UpdateCaption();
    // The box's lines: the environment and where the credentials came from.
    std::string EnvironmentLine() const;

    QWidget* FWindow;
    TIntervals FIntervals;
    TPurpose FPurpose = TPurpose::Sync;
    IButtonForms* FForms = nullptr;
    std::shared_ptr<TLinkSyncSession> FSession;
    QPointer<TPayPalAppDialog> FDialog;
    QTimer* FCaptionTimer;
    QString FCaption; // the caption to put back; empty while none is shown
    bool FBusyCursor = false;
    // Credentials kept "for this session only", by environment.
    std::map<TPayPalEnvironment, std::pair<std::string, std::string>> FSessionCredentials;
};

} // namespace dodediz

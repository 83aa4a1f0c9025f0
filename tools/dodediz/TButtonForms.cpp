/*
 * Encrypts a batch of button variable strings on several threads and returns one form per string,
 * in the same order. The threads share a counter that hands out indexes, so each form is written
 * by one thread alone and needs no lock; the warnings do, and go through one mutex. A string that
 * fails puts its error text in its own form and the rest carry on. The key cache outlives the
 * call, so a later batch can reuse the parsed keys.
 */
#include "TButtonForms.h"

#include "ButtonEncryption.h"
#include "ButtonVariables.h"

#include "platform/ProcessHardening.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace dodediz::encrypt {

TButtonForms::TButtonForms(std::string folder, int workers)
    : FFolder(std::move(folder))
    , FWorkers(workers)
{
}

std::vector<IButtonForms::TForm> TButtonForms::Encrypt(
    const std::vector<std::string>& variables, std::vector<std::string>& warnings)
{
    const auto in = [this](const char* name) { return FFolder.empty() ? std::string(name) : FFolder + "/" + name; };
    const TButtonKeyFiles files { in("my-pubcert.pem"), in("my-prvkey.pem"), in("paypal_cert_pem.txt") };
    const std::optional<std::string> passphrase = SecretVariable("DODEDIZ_KEY_PASSPHRASE");
    std::vector<TForm> forms(variables.size());
    std::mutex lock;
    std::set<std::string> said;
    // Called from all workers: a text already said is dropped, so a key file's warning shows once
    // and not once per form.
    const auto warn = [&](const std::string& text) {
        const std::lock_guard<std::mutex> guard(lock);
        if (said.insert(text).second)
            warnings.push_back(text);
    };
    std::atomic<std::size_t> next { 0 };
    const auto work = [&]() noexcept {
        for (std::size_t i = next++; i < variables.size(); i = next++) {
            try {
                std::vector<TButtonVariable> split = SplitButtonVariables(variables[i]);
                CheckRequiredVariables(split);
                AddCharsetVariable(split);
                const TMemoryBuffer encrypted = EncryptButtonData(
                    ButtonData(split), files, passphrase ? passphrase->c_str() : nullptr, warn, FKeys);
                forms[i].Encrypted.assign(encrypted->data, encrypted->length);
            } catch (const std::exception& error) {
                forms[i].Error = error.what();
            } catch (...) {
                forms[i].Error = "Out of memory";
            }
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread counts as a worker: 3 strings on 8 cores give 3 workers, so 2 threads are
    // started. An empty batch starts none.
    const std::size_t workers = std::min<std::size_t>(
        variables.size(), FWorkers > 0 ? static_cast<std::size_t>(FWorkers) : static_cast<std::size_t>(cores));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads: the ones there do the rest
        }
    }
    work();
    // The threads use this call's locals by reference, so all must end before it returns.
    for (std::thread& thread : threads)
        thread.join();
    return forms;
}

} // namespace dodediz::encrypt

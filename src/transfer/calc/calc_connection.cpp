/*
 * Keeps the link to a private office over the UNO bridge: it finds or starts the office process,
 * resolves its component context and holds the desktop, dispatcher and configuration services in a
 * shared link that the documents it makes also hold. open keeps a link that still answers, else
 * tries a running office left by an earlier run (only when the launch says the office outlives its
 * owner), else starts a fresh one, and reads the product name and version last. Bridge calls go
 * through overBridge with a time bound, and each link's Watchdog thread kills the office process
 * when a call runs past its bound while the office uses no processor time, or past its cap.
 * startedFolder lets another thread wait briefly for the folder of an office being started,
 * signalled through startedMutex_ and startedChanged_; leave, endStoredWork and terminate are the
 * three ways a link ends.
 */
#include "transfer/calc/calc_connection.h"

#include "transfer/calc/calc_document.h"
#include "transfer/calc/uno_link.h"
#include "transfer/calc/uno_parts.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <algorithm>
#include <cctype>
#include <unistd.h>

namespace darvick::calc {

namespace {

using css::beans::PropertyValue;
using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;

// Strips leading and trailing whitespace; an all-space string comes back empty. The cast to
// unsigned char keeps bytes above 127 (UTF-8) from reaching isspace as negative values, which is
// undefined.
std::string trimmed(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Byte-wise search with both sides folded by tolower; an empty part is found in any non-empty
// text, and bytes above 127 take part in the folding only as the current C locale allows.
bool containsNoCase(const std::string& text, std::string_view part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

PropertyValue prop(const char* name, const Any& value) {
    PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// The program's own end of the bridge. Bootstrapped once; it needs the office's fundamentalrc, or the
// first call over the bridge fails for want of the type descriptions.
Reference<css::uno::XComponentContext> localContext(const std::string& programDir) {
    // One context for the whole program, built under the mutex so two threads that connect at once
    // bootstrap only once. URE_BOOTSTRAP must be set before the bootstrap reads it; a bootstrap
    // that throws leaves context unset, so the next call tries again.
    static std::mutex mutex;
    static Reference<css::uno::XComponentContext> context;
    std::lock_guard lock(mutex);
    if (!context.is()) {
        rtl::Bootstrap::set("URE_BOOTSTRAP", toOU("vnd.sun.star.pathname:" + programDir + "/fundamentalrc"));
        context = cppu::defaultBootstrap_InitialComponentContext();
    }
    return context;
}

} // namespace

// Only the first character counts: "7.5" gives 5, "4.1" gives 4, and "3.4", an empty text or one
// not starting with a digit all give 3.
int versionClassOf(const std::string& versionText) {
    if (versionText.empty() || !std::isdigit(static_cast<unsigned char>(versionText[0])))
        return 3;
    int v = versionText[0] - '0';
    return v >= 5 ? 5 : v == 4 ? 4 : 3;
}

// Both product checks match anywhere in the name, ignoring case, so a name with a prefix or a
// suffix still matches.
bool refusesRelativeLinks(const std::string& productName) {
    return containsNoCase(productName, "OpenOffice");
}

bool makesUrlFields(const std::string& productName) {
    return containsNoCase(productName, "LibreOffice");
}

// The thread starts in the constructor and runs run() until the destructor; it holds a reference
// to the process, which must outlive it.
Watchdog::Watchdog(OfficeProcess& process) : process_(process), thread_([this] { run(); }) {}

// quit_ is set under the lock and then notified, so run leaves whichever wait it is in; join then
// waits for it, including a kill already under way.
Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// bound is how long a call may go on while the office does no work, cap the limit however busy it
// is, never below bound: bound 10 s, cap 60 s gives a deadline at +10 s and a cap at +60 s.
// Raising the generation makes run drop any wait begun for an earlier arming.
void Watchdog::arm(std::chrono::milliseconds bound, std::chrono::milliseconds cap) {
    {
        std::lock_guard lock(mutex_);
        armedAt_ = std::chrono::steady_clock::now();
        bound_ = bound;
        deadline_ = armedAt_ + bound;
        capDeadline_ = armedAt_ + std::max(bound, cap);
        ++generation_;
        armed_ = true;
    }
    wake_.notify_all();
}

// No notify here: run sees armed_ false when its current wait times out, and then goes back to
// waiting for the next arm.
void Watchdog::disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
}

void Watchdog::run() {
    using clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        // Most calls end within a few milliseconds: only a call still running a while after its
        // start is worth reading the office's processor time for.
        const unsigned long generation = generation_;
        // Half the bound, at most one second: a 10 s bound samples at +1 s, a 500 ms bound at +250
        // ms.
        const auto sampleAt = armedAt_ + std::min<clock::duration>(bound_ / 2, std::chrono::seconds(1));
        // True means quit, disarm or a new arming woke it before the sample time: the loop starts
        // over with the current state.
        if (wake_.wait_until(lock, sampleAt, [&] { return quit_ || !armed_ || generation_ != generation; }))
            continue;
        // The processor time is read with the lock released, so arm and disarm from the calling
        // thread are not held up by it.
        lock.unlock();
        std::uint64_t seen = process_.cpuTicks();
        lock.lock();
        while (!quit_ && armed_ && generation_ == generation) {
            // A false result is a timeout with the same arming still active: the call has run to
            // its deadline.
            if (!wake_.wait_until(lock, deadline_,
                                  [&] { return quit_ || !armed_ || generation_ != generation; })) {
                lock.unlock();
                std::uint64_t now = process_.cpuTicks();
                lock.lock();
                // The lock was released for the read, so the arming is checked again before
                // anything is decided.
                if (!armed_ || generation_ != generation)
                    break;
                // The office worked since the last look and the cap is not reached: the deadline
                // moves on by one bound, never past the cap. With 10 s and 60 s, a busy office is
                // given up at +60 s at the latest.
                if (now > seen && clock::now() < capDeadline_) {
                    seen = now;
                    deadline_ = std::min(clock::now() + bound_, capDeadline_);
                    continue;
                }
                // fired_ and armed_ change under the lock before the kill, so the inner loop ends
                // and a later arm starts fresh.
                fired_ = true;
                armed_ = false;
                lock.unlock();
                process_.kill();
                lock.lock();
            }
        }
    }
}

CalcConnection::CalcConnection(OfficeLaunch launch) : launch_(std::move(launch)) {}

CalcConnection::~CalcConnection() {
    terminate();
}

// Only whether a link is held; probe asks whether the office behind it still answers.
bool CalcConnection::connected() const {
    return link_ != nullptr;
}

OfficeProcess* CalcConnection::process() {
    return link_ ? &link_->process : nullptr;
}

// False without a product node or a running process; otherwise the product name is read again
// within the probe bounds, and any CalcError from that call also gives false.
bool CalcConnection::probe() {
    if (!link_ || !link_->productNode.is() || !link_->process.running())
        return false;
    try {
        productName_ = overBridge(
            *link_,
            [&] {
                OUString name;
                link_->productNode->getByName("ooName") >>= name;
                return trimmed(toStd(name));
            },
            probeBound, probeCap);
        return true;
    } catch (const CalcError&) {
        return false;
    }
}

// Clearing the folder and raising opening_ makes startedFolder wait for this open instead of
// returning a folder from an earlier start.
void CalcConnection::openingElsewhere() {
    std::lock_guard<std::mutex> lock(startedMutex_);
    startedFolder_.clear();
    opening_ = true;
}

void CalcConnection::open() {
    openingElsewhere();
    // Lowers opening_ and notifies on every way out of open, exceptions included, so a waiter in
    // startedFolder is released at once rather than after its two seconds.
    struct Opened {
        CalcConnection& c;
        ~Opened() {
            {
                std::lock_guard<std::mutex> lock(c.startedMutex_);
                c.opening_ = false;
            }
            c.startedChanged_.notify_all();
        }
    } opened{*this};
    // connectFresh throws when it cannot start the office, so readProduct only runs once link_ is
    // held.
    if (!probe()) {
        terminate();
        // An office that outlived an earlier run holds the user's documents: it is used, not ended.
        if (!(launch_.outlivesOwner && connectRunning()))
            connectFresh();
    }
    readProduct();
}

// The offices found under the work root are tried in turn and the first whose desktop can be made
// is kept; false when none answers or the local context cannot be made.
bool CalcConnection::connectRunning() {
    std::string root = launch_.workRoot.empty() ? defaultOfficeWorkRoot() : launch_.workRoot;
    for (const RunningOffice& office : findRunningOffices(root)) {
        Reference<css::uno::XComponentContext> local;
        try {
            local = localContext(launch_.programDir);
        } catch (...) {
            return false;
        }
        auto link = std::make_shared<UnoLink>();
        // The link takes over the found office's folder, pipe and process id instead of starting
        // one.
        link->process.adopt(office.folder, office.pipeName, office.pid);
        link->watchdog = std::make_unique<Watchdog>(link->process);
        try {
            link->watchdog->arm(probeBound, probeCap);
            Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
            link->context.set(resolver->resolve(toOU(link->process.connectUrl())), UNO_QUERY_THROW);
            link->watchdog->disarm();
            attach(*link, probeBound);
        } catch (const css::uno::Exception&) {
            link->watchdog->disarm();
        } catch (const CalcError&) {
        }
        // desktop is only set by attach, so an unset one means the resolve or attach failed for
        // this office.
        if (!link->desktop.is()) {
            // It runs but does not answer: left as it is, as it may still hold the user's work.
            link->process.release();
            continue;
        }
        link_ = std::move(link);
        return true;
    }
    return false;
}

void CalcConnection::connectFresh() {
    auto link = std::make_shared<UnoLink>();
    Reference<css::uno::XComponentContext> local;
    // Without the office's own settings the program's end of the bridge cannot be made at all.
    if (access((launch_.programDir + "/fundamentalrc").c_str(), R_OK) != 0)
        throw CalcError(CalcError::Kind::CannotStart, kCannotStartText,
                        launch_.programDir + ": no office there");
    // The office starts while our end of the bridge reads its type descriptions.
    if (!link->process.start(launch_))
        throw CalcError(CalcError::Kind::CannotStart, kCannotStartText, link->process.error());
    {
        // Published as soon as the process starts, so startedFolder can give it to another thread
        // while the bridge is still being resolved.
        std::lock_guard<std::mutex> lock(startedMutex_);
        startedFolder_ = link->process.folder();
    }
    startedChanged_.notify_all();
    try {
        local = localContext(launch_.programDir);
    } catch (const std::exception& e) {
        // The started office is finished before the error goes up, so no process is left behind.
        link->process.finish(std::chrono::milliseconds(0));
        throw CalcError(CalcError::Kind::CannotStart, kCannotStartText, e.what());
    } catch (const css::uno::Exception& e) {
        link->process.finish(std::chrono::milliseconds(0));
        throw CalcError(CalcError::Kind::CannotStart, kCannotStartText, toStd(e.Message));
    }
    link->watchdog = std::make_unique<Watchdog>(link->process);

    using clock = std::chrono::steady_clock;
    // working is the last time the office was seen using processor time, nextLook the next time to
    // read it.
    const auto started = clock::now();
    auto working = started, nextLook = started;
    std::uint64_t ticks = 0;
    Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
    OUString url = toOU(link->process.connectUrl());
    std::string lastError = "no answer";
    while (!link->context.is()) {
        if (!link->process.running()) {
            link->process.finish(std::chrono::milliseconds(0));
            throw CalcError(CalcError::Kind::CannotStart, kCannotStartText, "the office ended at start");
        }
        // On a loaded machine the start takes many times its usual second; only an office that
        // stopped working for a while, or never gets done, is given up.
        auto now = clock::now();
        // The processor time is read at most once a second; any change counts as progress and
        // moves working forward.
        if (now >= nextLook) {
            if (std::uint64_t t = link->process.cpuTicks(); t != ticks) {
                ticks = t;
                working = now;
            }
            nextLook = now + std::chrono::seconds(1);
        }
        // Given up after startBound without progress or after startCap in all, whichever comes
        // first.
        if (now - working >= startBound || now - started >= startCap) {
            link->process.finish(std::chrono::milliseconds(0));
            throw CalcError(CalcError::Kind::CannotStart, kCannotStartText,
                            "the office did not answer in time (" + lastError + ")");
        }
        // Each attempt gets the rest of startCap as its cap, so one hanging resolve cannot outlast
        // the whole start.
        link->watchdog->arm(
            startBound, std::chrono::duration_cast<std::chrono::milliseconds>(startCap - (now - started)));
        try {
            link->context.set(resolver->resolve(url), UNO_QUERY_THROW);
        } catch (const css::connection::NoConnectException& e) {
            lastError = toStd(e.Message);
        } catch (const css::uno::Exception& e) {
            lastError = toStd(e.Message);
        }
        link->watchdog->disarm();
        // A refused attempt costs next to nothing; a long pause would be added to every start.
        if (!link->context.is())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // An attach that fails turns into a start failure, with the started office finished first.
    try {
        attach(*link, startBound);
    } catch (const CalcError& e) {
        link->process.finish(std::chrono::milliseconds(0));
        throw CalcError(CalcError::Kind::CannotStart, kCannotStartText, e.detail);
    }
    link->process.notePipeFiles();
    link_ = std::move(link);
}

// Creates the desktop, the dispatch helper and the configuration provider through the context's
// service manager; a service that cannot be made throws and ends the whole call.
void CalcConnection::attach(UnoLink& link, std::chrono::milliseconds bound) {
    overBridge(
        link,
        [&] {
            link.serviceManager = link.context->getServiceManager();
            auto create = [&](const char* service) {
                return link.serviceManager->createInstanceWithContext(OUString::createFromAscii(service),
                                                                      link.context);
            };
            link.desktop.set(create("com.sun.star.frame.Desktop"), UNO_QUERY_THROW);
            link.dispatcher.set(create("com.sun.star.frame.DispatchHelper"), UNO_QUERY_THROW);
            link.configProvider.set(create("com.sun.star.configuration.ConfigurationProvider"),
                                    UNO_QUERY_THROW);
        },
        bound, startCap);
}

// Needs a link: link_ is used without a check. The setting is written through an update access and
// only takes effect once commitChanges succeeds.
void CalcConnection::setRelativeLinkSaving(bool relative) {
    overBridge(*link_, [&] {
        auto args =
            seqOf<Any>({Any(prop("nodepath", Any(OUString("/org.openoffice.Office.Common/Save/URL"))))});
        Reference<css::container::XNameReplace> save(
            link_->configProvider->createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationUpdateAccess", args),
            UNO_QUERY_THROW);
        save->replaceByName("FileSystem", Any(relative));
        Reference<css::util::XChangesBatch>(save, UNO_QUERY_THROW)->commitChanges();
    });
}

// The name is trimmed as in probe; the version class comes from the setup version, so "7.6" gives
// 5.
void CalcConnection::readProduct() {
    auto [name, version] = overBridge(*link_, [&] {
        auto args = seqOf<Any>({Any(prop("nodepath", Any(OUString("/org.openoffice.Setup/Product"))))});
        link_->productNode.set(link_->configProvider->createInstanceWithArguments(
                                   "com.sun.star.configuration.ConfigurationAccess", args),
                               UNO_QUERY_THROW);
        OUString n, v;
        link_->productNode->getByName("ooSetupVersion") >>= v;
        link_->productNode->getByName("ooName") >>= n;
        return std::pair{toStd(n), toStd(v)};
    });
    productName_ = trimmed(name);
    versionText_ = version;
    versionClass_ = versionClassOf(version);
}

// The document shares the link, so it keeps the bridge objects alive as long as it lives, and
// starts on its first sheet.
std::unique_ptr<CalcDocument> CalcConnection::onFirstSheet(std::unique_ptr<DocumentParts> parts) {
    auto doc = std::make_unique<CalcDocument>(link_, std::move(parts));
    doc->useSheet(0);
    return doc;
}

// withoutWindow makes a bare SpreadsheetDocument model and initialises it; otherwise the desktop
// loads a new Calc document in a new frame with the Hidden and macro arguments.
std::unique_ptr<CalcDocument> CalcConnection::newDocument(bool hidden, bool withoutWindow) {
    if (!link_)
        throw CalcError(CalcError::Kind::OfficeGone, kOfficeGoneText, "not connected");
    auto parts = std::make_unique<DocumentParts>();
    overBridge(*link_, [&] {
        auto args = seqOf<PropertyValue>(
            {prop("Hidden", Any(hidden)),
             prop("MacroExecutionMode", Any(css::document::MacroExecMode::ALWAYS_EXECUTE_NO_WARN))});
        if (withoutWindow) {
            // Nobody will look at it: a document without a frame spares the office its view.
            Reference<css::frame::XLoadable> model(
                link_->serviceManager->createInstanceWithContext("com.sun.star.sheet.SpreadsheetDocument",
                                                                 link_->context),
                UNO_QUERY_THROW);
            model->initNew();
            parts->component.set(model, UNO_QUERY_THROW);
        } else {
            Reference<css::frame::XComponentLoader> loader(link_->desktop, UNO_QUERY_THROW);
            parts->component = loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
        }
        parts->takeComponent();
    });
    return onFirstSheet(std::move(parts));
}

// Loads the file through the office's text filter with the options the file itself supplies; a
// bound of 900000 ms (15 minutes) allows for large imports.
std::unique_ptr<CalcDocument> CalcConnection::documentFromText(const TextImportFile& file) {
    if (!link_)
        throw CalcError(CalcError::Kind::OfficeGone, kOfficeGoneText, "not connected");
    auto parts = std::make_unique<DocumentParts>();
    overBridge(
        *link_,
        [&] {
            Reference<css::frame::XLoadable> model(
                link_->serviceManager->createInstanceWithContext("com.sun.star.sheet.SpreadsheetDocument",
                                                                 link_->context),
                UNO_QUERY_THROW);
            try {
                model->load(
                    seqOf<PropertyValue>({prop("URL", Any(toOU(fileUrlOf(file.path())))),
                                          prop("FilterName", Any(OUString("Text - txt - csv (StarCalc)"))),
                                          prop("FilterOptions", Any(toOU(file.filterOptions())))}));
            } catch (const css::uno::Exception&) {
                // A half-loaded document would stay in the office unseen.
                try {
                    // The document is closed with ownership passed on, and a failure to close is
                    // swallowed so the load's own exception is the one rethrown.
                    Reference<css::util::XCloseable>(model, UNO_QUERY_THROW)->close(true);
                } catch (const css::uno::Exception&) {
                }
                throw;
            }
            parts->component.set(model, UNO_QUERY_THROW);
            parts->takeComponent();
        },
        std::chrono::milliseconds(900000));
    return onFirstSheet(std::move(parts));
}

// AsTemplate opens the file as a new untitled document, so a later store does not go back over it;
// its macros never run. A load that returns no component is reported as a refused work file.
std::unique_ptr<CalcDocument> CalcConnection::documentFromFile(const std::string& path, bool hidden) {
    if (!link_)
        throw CalcError(CalcError::Kind::OfficeGone, kOfficeGoneText, "not connected");
    auto parts = std::make_unique<DocumentParts>();
    overBridge(
        *link_,
        [&] {
            auto args = seqOf<PropertyValue>(
                {prop("Hidden", Any(hidden)), prop("AsTemplate", Any(true)),
                 prop("FilterName", Any(OUString("calc8"))),
                 prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE))});
            Reference<css::frame::XComponentLoader> loader(link_->desktop, UNO_QUERY_THROW);
            parts->component = loader->loadComponentFromURL(toOU(fileUrlOf(path)), "_blank", 0, args);
            if (!parts->component.is())
                throw CalcError(CalcError::Kind::Other, kWorkFileRefusedText, path);
            parts->takeComponent();
        },
        std::chrono::milliseconds(900000));
    return onFirstSheet(std::move(parts));
}

// Waits at most two seconds; comes back empty when no open is running or when the open ended
// without starting an office, as when a running one was reused.
std::string CalcConnection::startedFolder() const {
    std::unique_lock<std::mutex> lock(startedMutex_);
    // The folder is made within moments of the start; a start held up longer is not waited for.
    startedChanged_.wait_for(lock, std::chrono::seconds(2),
                             [&] { return !startedFolder_.empty() || !opening_; });
    return startedFolder_;
}

// Unlike the probes, this throws when there is no link.
std::string CalcConnection::officeFolder() {
    if (!link_)
        throw CalcError(CalcError::Kind::OfficeGone, kOfficeGoneText, "not connected");
    return link_->process.folder();
}

// An office that does not answer counts as holding nothing unsaved, since any CalcError gives
// false.
bool CalcConnection::hasModifiedDocuments() {
    if (!link_ || !link_->process.running())
        return false;
    try {
        return overBridge(
            *link_,
            [&] {
                auto all = link_->desktop->getComponents()->createEnumeration();
                while (all->hasMoreElements()) {
                    Reference<css::util::XModifiable> doc(all->nextElement(), css::uno::UNO_QUERY);
                    if (doc.is() && doc->isModified())
                        return true;
                }
                return false;
            },
            probeBound, probeCap);
    } catch (const CalcError&) {
        return false;
    }
}

// -1 for no office or no answer, so callers can tell it from an office with no documents (0).
int CalcConnection::documentCount() {
    if (!link_ || !link_->process.running())
        return -1;
    try {
        return overBridge(
            *link_,
            [&] {
                int count = 0;
                auto all = link_->desktop->getComponents()->createEnumeration();
                while (all->hasMoreElements()) {
                    all->nextElement();
                    ++count;
                }
                return count;
            },
            probeBound, probeCap);
    } catch (const CalcError&) {
        return -1;
    }
}

// Only an office known to hold no documents is ended; one with documents, or one that gave no
// count (-1), is released and keeps running.
void CalcConnection::leave() {
    if (!link_)
        return;
    // An office that does not answer may still hold the user's work: it is left as it is.
    if (documentCount() == 0) {
        terminate();
        return;
    }
    auto link = std::move(link_);
    link->process.release();
}

// An office started from a kept profile is killed and waited for up to 10 s; any other, or no
// link, goes the ordinary way through terminate.
void CalcConnection::endStoredWork() {
    if (!link_ || !link_->process.startedFromKeptProfile()) {
        terminate();
        return;
    }
    auto link = std::move(link_);
    link->process.kill();
    link->process.finish(std::chrono::milliseconds(10000));
}

// link_ is moved out first, so the connection counts as gone even if the bridge call below fails.
void CalcConnection::terminate() {
    if (!link_)
        return;
    auto link = std::move(link_);
    if (link->process.running() && link->desktop.is()) {
        try {
            overBridge(
                *link,
                [&] {
                    // The user was asked before (Calc終了): the office must not ask again, nor wait
                    // for an answer that keeps it running.
                    auto all = link->desktop->getComponents()->createEnumeration();
                    while (all->hasMoreElements()) {
                        Reference<css::util::XModifiable> doc(all->nextElement(), css::uno::UNO_QUERY);
                        if (doc.is() && doc->isModified())
                            doc->setModified(false);
                    }
                    link->desktop->terminate();
                },
                std::chrono::milliseconds(10000), std::chrono::milliseconds(60000));
        } catch (const CalcError&) {
            // Gone or hung: the process is ended below either way.
        }
    }
    // Reached after a clean terminate as well as after a failed one, with up to 10 s allowed for
    // the process to end.
    link->process.finish(std::chrono::milliseconds(10000));
}

} // namespace darvick::calc

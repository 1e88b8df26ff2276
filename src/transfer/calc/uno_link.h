#pragma once
// Private to the Calc back end: the UNO side of a connection, shared by the connection and the
// documents it opened. Only the back end's own .cpp files include this (it pulls in the UNO headers).

#include "transfer/calc/calc_error.h"
#include "transfer/calc/office_process.h"
#include "transfer/utf8_text.h"

#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace darvick::calc {

namespace css = ::com::sun::star;
using css::uno::Reference;
using rtl::OString;
using rtl::OUString;

template <class T> css::uno::Sequence<T> seqOf(std::initializer_list<T> items) {
    return css::uno::Sequence<T>(items.begin(), static_cast<sal_Int32>(items.size()));
}

// Names that are not valid UTF-8 reach the office with replacement characters.
inline OUString toOU(std::string_view s) {
    if (!transfer::isValidUtf8(s)) {
        std::string valid = transfer::validUtf8(s);
        return OUString(valid.data(), static_cast<sal_Int32>(valid.size()), RTL_TEXTENCODING_UTF8);
    }
    return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}
inline std::string toStd(const OUString& s) {
    OString o = OUStringToOString(s, RTL_TEXTENCODING_UTF8);
    return std::string(o.getStr(), static_cast<std::size_t>(o.getLength()));
}

// Ends the office when one call over the bridge takes longer than its bound: a hung office then
// fails the call (the bridge sees the pipe close) instead of hanging the program. An office that keeps
// using processor time is working, not hung (a loaded machine makes it slow): its bound is renewed,
// up to the cap.
class Watchdog {
public:
    explicit Watchdog(OfficeProcess& process);
    ~Watchdog();
    void arm(std::chrono::milliseconds bound, std::chrono::milliseconds cap = std::chrono::milliseconds(0));
    void disarm();
    bool fired() const { return fired_; }

private:
    void run();
    OfficeProcess& process_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point armedAt_{}, deadline_{}, capDeadline_{};
    std::chrono::milliseconds bound_{0};
    unsigned long generation_ = 0;
    bool armed_ = false, quit_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

struct UnoLink {
    OfficeProcess process;
    std::unique_ptr<Watchdog> watchdog;
    Reference<css::uno::XComponentContext> context; // the office's
    Reference<css::lang::XMultiComponentFactory> serviceManager;
    Reference<css::frame::XDesktop> desktop;
    Reference<css::frame::XDispatchHelper> dispatcher;
    Reference<css::lang::XMultiServiceFactory> configProvider;
    Reference<css::container::XNameAccess> productNode;
    std::chrono::milliseconds callBound{180000};
    // How long one call may take while the office keeps working.
    std::chrono::milliseconds callCap{900000};
};

// Runs one piece of work over the bridge within the watchdog's bound; every UNO failure becomes a
// CalcError, and one caused by the office going away says so.
template <class F>
auto overBridge(UnoLink& link, F&& work, std::chrono::milliseconds bound = std::chrono::milliseconds(0),
                std::chrono::milliseconds cap = std::chrono::milliseconds(0)) -> decltype(work()) {
    struct Disarm {
        Watchdog* w;
        ~Disarm() {
            if (w)
                w->disarm();
        }
    } disarm{link.watchdog.get()};
    if (link.watchdog)
        link.watchdog->arm(bound.count() ? bound : link.callBound, cap.count() ? cap : link.callCap);
    try {
        return work();
    } catch (const css::lang::DisposedException& e) {
        throw CalcError(CalcError::Kind::OfficeGone, kOfficeGoneText, toStd(e.Message));
    } catch (const css::uno::RuntimeException& e) {
        // A bridge that lost its office reports a plain runtime error: the process ending tells.
        bool gone = (link.watchdog && link.watchdog->fired()) ||
                    link.process.waitExit(std::chrono::milliseconds(1500));
        throw CalcError(gone ? CalcError::Kind::OfficeGone : CalcError::Kind::Other,
                        gone ? kOfficeGoneText : toStd(e.Message), toStd(e.Message));
    } catch (const css::uno::Exception& e) {
        bool gone = !link.process.running();
        throw CalcError(gone ? CalcError::Kind::OfficeGone : CalcError::Kind::Other,
                        gone ? kOfficeGoneText : toStd(e.Message), toStd(e.Message));
    }
}

} // namespace darvick::calc

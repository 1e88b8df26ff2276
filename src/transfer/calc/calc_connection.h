#pragma once
// The connection to a private office process over its accept pipe: start, probe, product, new
// documents, terminate. Every wait is bounded; failures are CalcError. Not thread-safe: one thread
// uses a connection at a time.

#include "transfer/calc/calc_error.h"
#include "transfer/calc/office_process.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace darvick::calc {

struct UnoLink;
class CalcDocument;
struct DocumentParts;
class TextImportFile;

// The product class of a version text ("7.4" -> 5, "4.1" -> 4, "3.4" and "25.2" -> 3). Only the first
// character counts, as the office's own version numbering once did. A text that does not begin with a
// digit gives 3, as every first character other than 4 and 5..9 does.
int versionClassOf(const std::string& versionText);

// True when relative links cannot work in this product (OpenOffice): such a transfer must be refused.
bool refusesRelativeLinks(const std::string& productName);
// True when links are made as URL fields (LibreOffice); other products get HYPERLINK formulas.
bool makesUrlFields(const std::string& productName);

class CalcConnection {
public:
    explicit CalcConnection(OfficeLaunch launch = {});
    ~CalcConnection(); // ends the office without asking
    CalcConnection(const CalcConnection&) = delete;
    CalcConnection& operator=(const CalcConnection&) = delete;

    // Probes the existing connection and, when it no longer answers, starts a new office and connects;
    // then reads the product node. CalcError(CannotStart) when no office answers in time.
    void open();
    // True when the office answers; a dead or hung office gives false (bounded), never a hang.
    bool probe();
    bool connected() const;

    const std::string& productName() const { return productName_; } // OOMName
    const std::string& versionText() const { return versionText_; }
    int versionClass() const { return versionClass_; } // OOVerNum

    // Whether file links are saved relative to the document's folder (true) or kept absolute. Inside a
    // document the office holds every file link absolute; this decides what the saved file says.
    void setRelativeLinkSaving(bool relative);

    // A new spreadsheet document, hidden or shown; withoutWindow: one that is only stored, never shown
    // (no frame at all, which spares the office its view).
    std::unique_ptr<CalcDocument> newDocument(bool hidden, bool withoutWindow = false);
    // A document that is only stored, never shown, loaded from a whole table through the office's own
    // text import. Its first sheet holds the table; settle it with settleImportedTable.
    std::unique_ptr<CalcDocument> documentFromText(const TextImportFile& file);
    // A new untitled document made from an OpenDocument file (loaded as a template, so that it carries no
    // file name and is saved wherever the user likes), hidden or shown. The file may go once this returns.
    std::unique_ptr<CalcDocument> documentFromFile(const std::string& path, bool hidden);
    // The office's own folder, which goes with the office however it ends.
    std::string officeFolder();
    // Tells that open() is about to run on another thread: startedFolder() then waits for it.
    void openingElsewhere();
    // The folder of the office that open() starts, from the moment it is made: asked from another
    // thread while open() still waits for the office to answer. Waits (briefly) while open() has yet
    // to make it; empty when open() started no office.
    std::string startedFolder() const;

    // True when a document of the office has changes nobody saved; false when not connected.
    bool hasModifiedDocuments();

    // The number of documents the office holds; -1 when not connected or not answering.
    int documentCount();

    // Ends the office (unsaved documents are dropped, without the office asking) and forgets the
    // connection. Never throws.
    void terminate();
    // Ends an office whose work is stored and whose profile nobody needs any more (an earlier office
    // left one for the next start): at once, without its orderly shutdown, which takes a large
    // document apart piece by piece. Otherwise as terminate. Never throws.
    void endStoredWork();
    // Forgets the connection and leaves the office running with its documents; one that holds none
    // is ended, as nobody could reach it. Never throws.
    void leave();

    // For tests: the office process, to end it from outside.
    OfficeProcess* process();

    // Bounds of the waits. A bound runs out only while the office uses no processor time (hung, or
    // stopped); an office that keeps working gets up to the cap, which a heavily loaded machine needs.
    std::chrono::milliseconds startBound{30000};
    std::chrono::milliseconds startCap{300000};
    std::chrono::milliseconds probeBound{5000};
    std::chrono::milliseconds probeCap{60000};

private:
    void connectFresh();
    bool connectRunning();
    void attach(UnoLink& link, std::chrono::milliseconds bound);
    void readProduct();
    std::unique_ptr<CalcDocument> onFirstSheet(std::unique_ptr<DocumentParts> parts);

    OfficeLaunch launch_;
    std::shared_ptr<UnoLink> link_;
    mutable std::mutex startedMutex_;
    mutable std::condition_variable startedChanged_;
    std::string startedFolder_;
    bool opening_ = false;
    std::string productName_, versionText_;
    int versionClass_ = 0;
};

} // namespace darvick::calc

#pragma once
// The Calc back end of the transfer: a private office, a new document, the expanded sheet and the split
// sheets written in blocks, links as URL fields (LibreOffice) or HYPERLINK formulas (other products).
// The window keeps one back end for its whole run, so that a later transfer reuses an office that
// still answers; its office outlives the back end and the window. The command line stores the document
// and ends the office in finish.

#include "transfer/backend.h"
#include "transfer/calc/calc_connection.h"
#include "transfer/calc/calc_document.h"
#include "transfer/calc/ods_book.h"
#include "transfer/calc/text_import.h"
#include "transfer/sheet_layout.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace darvick::calc {

inline constexpr std::int32_t kLinkColor = 0x323CC4;
inline constexpr const char* kRelativeLinksRefusedText =
    "Apache OpenOfficeは相対パスリンクが動作しません\r\n絶対パスリンクに設定します。";

// The formula a product without link fields gets: every double quote in the address and the text is
// doubled, so that neither can end its string and change what the formula does.
// Asked before the office is ended while it holds a document nobody saved (No preselected).
inline constexpr const char* kUnsavedCalcQuestion =
    "Calcのドキュメントが保存されていません。\n保存しないでCalcを終了しますか？";

std::string hyperlinkFormula(std::string_view address, std::string_view text);

// The URL a link field gets for a link-list target: a file URL, relative targets ("./...") resolved
// against the link base (the office keeps links absolute and writes them relative when it saves);
// bytes outside the unreserved set are percent-encoded.
std::string linkUrl(std::string_view target, std::string_view linkBase);

struct CalcBackendOptions {
    OfficeLaunch launch;
    // Set: finish stores the document there (OpenDocument) and ends the office. Empty: finish shows it.
    std::string storePath;
    // Taken instead of the office's own product name (OOMName), which decides how links are written
    // and whether relative ones are possible; empty: the office's. The tests play other products.
    std::string productName;
    // A sheet of at most this many cells is written in one call and fitted by the office on itself;
    // larger ones go through the text import and the measuring on the work sheet.
    std::size_t smallSheetCells = 20000;
    // A document with split sheets is written whole as one OpenDocument file, which the office loads
    // at the end, instead of dozens of calls per sheet. Off by default: the loaded document is not yet
    // the one the calls make (header widths fitted with the filter buttons in place, frozen panes not
    // taken from the file), and the office's store of it is as slow as the calls were.
    bool wholeFile = true;
    // ... for a table of at most this many cells: the office fits a loaded sheet's widths by measuring
    // every cell, which on a large expanded sheet costs more than the calls of the split sheets save.
    std::size_t wholeFileCells = 200000;
};

class CalcBackend final : public transfer::SpreadsheetBackend {
public:
    explicit CalcBackend(CalcBackendOptions options);
    ~CalcBackend() override;

    transfer::SheetLimits limits() const override;
    bool open(const transfer::TransferContext& context) override;
    std::optional<std::string> writeExpandedSheet(const transfer::ExpandedSheetLayout& sheet) override;
    void nameExpandedSheet(const std::string& name) override;
    bool nextSheet() override;
    bool writeSplitSheet(const transfer::SplitSheetLayout& sheet) override;
    transfer::SheetNaming nameSplitSheet(const std::string& name, const std::string& fallback) override;
    bool finish() override;
    void abort() override;
    void close() override;
    bool connected() const override;

    // Forgets the office and leaves it running with its documents (one without documents is ended).
    // The window's back end does this when it goes; close() ends the office.
    void leave() override;

    // Starts the office in the background; open() then waits for it and uses it.
    void prepare() override;

    // The office keeps the documents of earlier transfers: the next one opens its document beside them.
    bool reusable() const override { return true; }
    std::string lastDetail() const override { return lastDetail_; }
    // Whether the last expanded sheet loaded from its import file came from the one written while the
    // office started.
    bool importWrittenEarly() const { return importWrittenEarly_; }
    bool relativeLinksPossible() const override { return !refusedRelativeLinks_; }
    // kUnsavedCalcQuestion while the office holds a document nobody saved.
    std::string closeQuestion() override;

    // open refused relative links (OpenOffice): the window switches them off and disables them.
    bool refusedRelativeLinks() const { return refusedRelativeLinks_; }
    // The office holds a document with changes nobody saved: ending it now would lose them.
    bool hasUnsavedDocument();

    CalcConnection& connection() { return connection_; }
    CalcDocument* document() { return document_.get(); }
    const std::string& productName() const { return productName_; }

private:
    struct Sheet; // one writer run
    bool runWriter(Sheet& sheet);
    bool writeRows(Sheet& sheet);
    bool loadRows(Sheet& sheet);
    void makeDocument();
    bool linkPass(Sheet& sheet);
    void writeExtras(Sheet& sheet, int column);
    void groupRows(Sheet& sheet);
    void linkCell(int column, int row, const std::string& address, std::string_view text);
    bool checkCell(int column, int row, std::string_view gridText);
    std::string writtenText(int column, int row);
    void fail(const CalcError& e);
    void dropConnection();
    bool progress(transfer::ProgressCounter& counter);

    void awaitStart();
    // Whether the sheets go into one file that the office loads (the whole-file way), as far as the
    // office's name does not decide it.
    bool wholeFileWanted(const transfer::TransferContext& context, bool hidden) const;
    // The expanded sheet's import file, written while the office still starts.
    void prepareImportFile(const transfer::TransferContext& context);
    // The whole-file way: each sheet goes into book_, which the office loads in finish.
    bool startBook(bool hidden);
    bool bookSheet(Sheet& sheet);
    void loadBook();
    void sizeFirstColumns(OdsBook& book);
    void dropBook();

    CalcBackendOptions options_;
    CalcConnection connection_;
    std::thread starting_;
    std::optional<CalcError> startError_;
    std::unique_ptr<CalcDocument> document_;
    const transfer::TransferContext* context_ = nullptr;
    int sheetCounter_ = 1;
    // A document only to be stored is made by the first sheet's writer, from the table itself.
    bool documentPending_ = false;
    // The expanded sheet's import file, written while the office started: the whole table, at a, b, of
    // width columns and rows rows; last: each row's entry column.
    struct PreparedImport {
        int a = 0, b = 0, width = 0, rows = 0;
        std::unique_ptr<TextImportFile> file;
        std::vector<int> last;
    };
    std::optional<PreparedImport> prepared_;
    bool importWrittenEarly_ = false;
    bool holdWhenMade_ = false;
    bool refusedRelativeLinks_ = false;
    std::string productName_, lastDetail_, linkBase_;
    // The link pass: the table's cells as the office holds them, read for the link check a run of
    // rows at a time (columns writtenLeft_ .. writtenRight_, rows up to writtenBottom_), and the cells
    // linked, which take the link look together at the end.
    int writtenLeft_ = 0, writtenRight_ = 0, writtenBottom_ = 0, writtenTop_ = -1;
    std::vector<std::vector<std::optional<std::string>>> writtenRows_;
    std::vector<std::pair<int, int>> linked_;

    std::unique_ptr<OdsBook> book_;
    std::string bookPath_;
    int bookFd_ = -1;
    bool bookHidden_ = false;
    // Cells a file cannot hold, written once the office has loaded it.
    struct Patch {
        int sheet = 0, column = 0, row = 0;
        std::string text, url;
    };
    std::vector<Patch> patches_;
    std::vector<CalcDocument::SheetFit> fits_;
    std::vector<std::pair<int, CellRect>> filters_; // sheet, filter range
    struct Freeze {
        int sheet = 0, column = 0, row = 0;
    };
    std::vector<Freeze> freezes_;
    // Per sheet of the book: its first table column's texts that are not all digits, and the longest
    // run of digits there (row numbers). That column is sized in the file, from widths measured once:
    // the title and the date line stand in it and must not widen it.
    struct FirstColumn {
        int sheet = 0, column = 0;
        std::set<std::string> texts;
        std::size_t digits = 0;
    };
    std::vector<FirstColumn> firstColumns_;
    std::map<std::string, int> measured_; // text -> its fitted width in this office
};

} // namespace darvick::calc
